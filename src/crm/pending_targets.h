#pragma once
// Navigation targets handed from native commands to the web interface. Each is its own type, so each is its own
// shared state: a value stored in one slot is never visible through another.

#include "base/pending_text.h"
#include "crm/navigation_targets.h"

namespace voro::crm {

struct PendingAppSection : PendingText {};                      // app section to open
struct PendingReview : PendingText {};                          // call id of the review to open
struct PendingReviewQueueFilter : PendingText {};               // source filter of the review queue
struct PendingContact : PendingText {};                         // contact id to open
struct PendingCallPage : PendingValue<CallPageTarget> {};       // call page to open
struct PendingNotchRecords : PendingValue<NotchRecordsTarget> {};  // Records tab to open

}  // namespace voro::crm
