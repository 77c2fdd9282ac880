#pragma once
// A sign-out the keychain has not taken yet. The user signed out, but the stored session could not be cleared (the
// session bus away, the keyring stopped or locked): until it is, the sign-out is owed, and it is kept owed in a
// file of the data folder so that a quit in between cannot turn it into a signed-in next start. The file is written
// as the sign-out begins, before anything that can wait (the keyring, the live capture), and removed once the clear
// is done; it holds no secret. While a sign-out is owed the stored session counts as none: nothing reads it back
// into memory, at start or later.
//
//   client::keep_owed_sign_out_in(app_support_path(client::kSignOutOwedFileName));  // at start, before any read
//   const bool owed_before = client::owe_sign_out();   // first thing of a sign-out
//   client::sign_out_paid();        // once the keychain holds no session, or the sign-out stopped before any clear

#include <filesystem>
#include <string_view>

namespace voro::client {

inline constexpr std::string_view kSignOutOwedFileName = "sign-out-owed";

// Where the owed sign-out is kept, and whether one was left there by an earlier run. Until this is called (and
// after it is called with an empty path) the fact lives in memory only, as in tests and the headless driver. Anything
// but a file in its place counts as owed (starting signed out is the safe side of the doubt); a folder, which no
// file could be written over, is set aside as "sign-out-owed.unusable-<8 hex digits>".
void keep_owed_sign_out_in(std::filesystem::path file);

// Whether a sign-out is owed: the keychain may still hold the session the user signed out of.
bool sign_out_owed();

// Records that a sign-out is owed, in memory and in the file, and answers whether one was owed already. A file that
// cannot be written (a read-only or full data folder) is logged: the sign-out is owed in memory all the same, but
// for this run only.
bool owe_sign_out();

// Whether the owed sign-out outlives a quit: the data folder holds it. True when nothing is owed.
bool owed_sign_out_kept();

// Nothing is owed any more: the keychain holds no session, or the sign-out stopped before it cleared anything (one
// that owe_sign_out() found not owed before). The file goes.
void sign_out_paid();

}  // namespace voro::client
