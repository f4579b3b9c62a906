/*
 * Copies the caller's options or fills in the defaults, builds the report sink from that copy, and
 * passes each failure, damage included, to the failure callback before returning its status.
 */
#include "api/api_call.h"

#include <string>

ApiCall::ApiCall(const yurn_options* options) {
  if (options != nullptr) {
    options_ = *options;
  } else {
    yurn_options_init(&options_);
  }
  sink_ = {options_.report, options_.progress, options_.table, options_.pause, options_.user};
}

int ApiCall::Fail(int status, const char* message) const {
  if (options_.failure != nullptr) options_.failure(options_.user, message);
  return status;
}

int ApiCall::Damaged(const char* what) const {
  std::string message = kDamagedPrefix;
  message += what;
  return Fail(YURN_DAMAGED_ARCHIVE, message.c_str());
}
