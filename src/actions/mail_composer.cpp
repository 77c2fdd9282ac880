#include "actions/mail_composer.h"

#include <fmt/format.h>

#include "client/url_encode.h"

namespace voro::actions {

std::string mailto_url(const MailComposeParams& params) {
  return fmt::format("mailto:{}?subject={}&body={}", client::percent_encode(params.to),
                     client::percent_encode(params.subject), client::percent_encode(params.body));
}

Result<std::string, MailError> MailtoComposer::prepare_compose(const MailComposeParams& params) {
  if (!open_url_) return err(MailError("no desktop session"));
  if (auto opened = open_url_(mailto_url(params)); !opened) return err(MailError(opened.error()));
  return fmt::format("Mail compose prepared for {} — send manually in your mail app", params.to);
}

}  // namespace voro::actions
