#pragma once
// A sign-out the keychain has not taken yet. The user signed out, but the stored session could not be cleared (the
// session bus away, the keyring stopped or locked): until it is, the sign-out is owed, and it is kept owed in a
// file of the data folder so that a quit in between cannot turn it into a signed-in next start. The file is written
// before the clear is asked and removed once the clear is done; it holds no secret. While a sign-out is owed the
// stored session counts as none: nothing reads it back into memory, at start or later.
//
//   client::keep_owed_sign_out_in(app_support_path(client::kSignOutOwedFileName));  // at start, before any read
//   client::owe_sign_out();         // before the clear is queued
//   client::sign_out_paid();        // once the keychain holds no session

#include <filesystem>
#include <string_view>

namespace voro::client {

inline constexpr std::string_view kSignOutOwedFileName = "sign-out-owed";

// Where the owed sign-out is kept, and whether one was left there by an earlier run. Until this is called (and
// after it is called with an empty path) the fact lives in memory only, as in tests and the headless driver.
void keep_owed_sign_out_in(std::filesystem::path file);

// Whether a sign-out is owed: the keychain may still hold the session the user signed out of.
bool sign_out_owed();

// Records that a sign-out is owed, in memory and in the file. A file that cannot be written is logged: the
// sign-out is owed in memory all the same.
void owe_sign_out();

// The keychain holds no session any more: nothing is owed, and the file goes.
void sign_out_paid();

}  // namespace voro::client
