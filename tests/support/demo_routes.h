#pragma once
// The parts of the demo service beside its sign-in, CRM, connections, calendar, inbox and calls (demo_service.h
// installs them all). Each keeps its own records in memory; `clock` must outlive the service.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/clock.h"
#include "support/demo_service.h"
#include "support/fake_voro_service.h"

namespace voro::testing::demo {

// The team, its members and invites, its policies and the hand-offs between its members.
void install_team_routes(FakeVoroService& service, const Clock& clock);

// The proposals whose meeting has been booked. The scheduling routes add to it; the inbox drops the reply of each,
// as the service does once nothing is left to book.
class BookedProposals {
 public:
  void add(std::string id) {
    std::lock_guard lock(mutex_);
    ids_.insert(std::move(id));
  }
  void remove(const std::string& id) {
    std::lock_guard lock(mutex_);
    ids_.erase(id);
  }
  bool contains(const std::string& id) const {
    std::lock_guard lock(mutex_);
    return ids_.contains(id);
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> ids_;
};

// The assistant: questions, plans, drafts, the inbox's actions, the morning brief, scheduling, the account memory,
// Drive, attachments and the actions run through the connected services, Gmail's sends answered as `mail` says.
void install_assistant_routes(FakeVoroService& service, const Clock& clock, const DemoScheduling& scheduling,
                              DemoMail mail, std::shared_ptr<BookedProposals> booked);

// The workspace's own records: deals and the pipeline, custom fields, the CRM mirror, heat and promises, mentions,
// the playbook, dictation settings and the pre-call nudge.
void install_workspace_routes(FakeVoroService& service, const Clock& clock);

}  // namespace voro::testing::demo
