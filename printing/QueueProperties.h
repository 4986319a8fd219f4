#pragma once
// A printer's own properties as this user has them: the paper, the paper source, the
// resolution and two-sided printing a CUPS queue offers (from its PPD or its IPP
// attributes), with the value in force for this user, and the store of this user's
// choices as CUPS keeps them for every program (the user's lpoptions). The job layer
// passes them on with every job.

#include <string>
#include <vector>

#include "printing/Spooler.h"

namespace krt::print {

struct PropertyChoice {
  std::string value;  // as a job carries it ("iso_a4_210x297mm", "manual", "360dpi", "two-sided-long-edge")
  std::string label;  // as the dialog shows it
};

struct QueueProperty {
  std::string option;   // the job option: "media", "media-source", "printer-resolution", "sides"
  std::vector<PropertyChoice> choices;  // empty when the queue offers none
  std::string current;  // this user's choice, else the queue's default; "" when it names none
};

// The queue's paper, paper source, resolution and two-sided settings, in that order;
// false when the queue cannot be asked.
bool ReadQueueProperties(const std::string& queue, std::vector<QueueProperty>& out);

// Stores the values as this user's defaults for the queue, beside the user's other
// choices for it and for other queues; false when CUPS could not write them.
bool SaveQueueProperties(const std::string& queue, const SpoolOptions& values);

}  // namespace krt::print
