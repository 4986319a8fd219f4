#pragma once
// The one way a finished print document reaches a printer: the document file (a PDF)
// is handed to a CUPS queue as one job through libcups, and the scheduler's answer is
// kept: the job id, or why the queue would not take it. A document counts as printed
// only when the answer is an accepted job; every program that prints goes through
// here, so a refusing queue is never taken for a printed page.

#include <string>
#include <vector>

namespace krt::print {

// A job option as the queue knows it ("media", "media-source", "sides", ...).
struct SpoolOption {
  std::string name, value;
  bool operator==(const SpoolOption&) const = default;
};
using SpoolOptions = std::vector<SpoolOption>;

// What the scheduler answered to a submitted document.
struct SpoolAnswer {
  bool accepted = false;
  int jobId = 0;       // the scheduler's job, 0 when none was made
  std::string reason;  // the scheduler's own words when the job was not accepted
};

// Hands the document file to the queue as one job titled `title`, with the options
// given and, beneath them, the options this user chose for the queue (its properties).
// Accepted when the scheduler made the job, took the whole document and had not at once
// cancelled or aborted it (a job held or waiting for a stopped printer is accepted); a
// job refused half-way is cancelled.
SpoolAnswer SubmitDocument(const std::string& queue, const std::string& documentPath, const std::string& title,
                           const SpoolOptions& options);

// The operator's message for a document the queue did not accept.
std::string NotAcceptedMessage(const std::string& queue, const SpoolAnswer& answer);

}  // namespace krt::print
