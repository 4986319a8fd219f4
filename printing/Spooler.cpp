#include "printing/Spooler.h"

#include <cups/cups.h>

#include <cstdio>
#include <memory>

namespace krt::print {
namespace {

// Options CUPS lists with a destination that describe the printer, not a job.
bool DescribesThePrinter(const std::string& name) {
  if (name == "printer-resolution") return false;
  return name.rfind("printer-", 0) == 0 || name.rfind("marker-", 0) == 0 || name == "device-uri";
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// Sends the file as the job's one document; false with the reason when the scheduler
// did not take all of it.
bool SendDocument(const std::string& queue, int job, const std::string& path, const std::string& title,
                  std::string& reason) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = "the print document " + path + " cannot be read";
    return false;
  }
  if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.c_str(), job, title.c_str(), CUPS_FORMAT_PDF, 1) !=
      HTTP_STATUS_CONTINUE) {
    reason = cupsLastErrorString();
    return false;
  }
  bool sent = true;
  char buffer[65536];
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    if (n > 0 && cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) != HTTP_STATUS_CONTINUE) {
      sent = false;
      break;
    }
    if (n < sizeof buffer) {
      if (std::ferror(file.get())) {
        sent = false;
        reason = "the print document " + path + " cannot be read";
      }
      break;
    }
  }
  // The scheduler's answer comes with the end of the document, also after a failed write.
  const ipp_status_t status = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.c_str());
  if (status > IPP_STATUS_OK_EVENTS_COMPLETE || !sent) {
    if (reason.empty()) reason = cupsLastErrorString();
    return false;
  }
  return true;
}

// Whether the scheduler already gave the job up, with its words for why.
bool JobGivenUp(int job, std::string& reason) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  // A job the scheduler holds but will not describe is still its job.
  if (!response) return false;
  bool givenUp = false;
  if (ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
    if (ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
      const int value = ippGetInteger(state, 0);
      givenUp = value == IPP_JSTATE_CANCELED || value == IPP_JSTATE_ABORTED;
    }
    if (givenUp) {
      if (ipp_attribute_t* m = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
        if (const char* text = ippGetString(m, 0, nullptr)) reason = text;
      if (reason.empty())
        if (ipp_attribute_t* r = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
          for (int i = 0; i < ippGetCount(r); ++i)
            if (const char* text = ippGetString(r, i, nullptr)) reason += (reason.empty() ? "" : ", ") + std::string(text);
    }
  }
  ippDelete(response);
  return givenUp;
}

}  // namespace

SpoolAnswer SubmitDocument(const std::string& queue, const std::string& documentPath, const std::string& title,
                           const SpoolOptions& options) {
  SpoolAnswer answer;
  if (queue.empty()) {
    answer.reason = "no printer is named";
    return answer;
  }
  int count = 0;
  cups_option_t* list = nullptr;
  for (const SpoolOption& o : options) count = cupsAddOption(o.name.c_str(), o.value.c_str(), count, &list);
  // The user's choices for the queue, as the print commands take them, under the job's own.
  if (cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr)) {
    for (int i = 0; i < dest->num_options; ++i) {
      const cups_option_t& o = dest->options[i];
      if (!DescribesThePrinter(o.name) && !cupsGetOption(o.name, count, list))
        count = cupsAddOption(o.name, o.value, count, &list);
    }
    cupsFreeDests(1, dest);
  }
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.c_str(), title.c_str(), count, list);
  cupsFreeOptions(count, list);
  if (job == 0) {
    answer.reason = cupsLastErrorString();
    return answer;
  }
  answer.jobId = job;
  if (!SendDocument(queue, job, documentPath, title, answer.reason)) {
    // Half a document is not left to print.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return answer;
  }
  if (JobGivenUp(job, answer.reason)) return answer;
  answer.accepted = true;
  answer.reason.clear();
  return answer;
}

std::string NotAcceptedMessage(const std::string& queue, const SpoolAnswer& answer) {
  std::string text = "プリンタ " + queue + " が印刷を受け付けませんでした。";
  if (!answer.reason.empty()) text += "\r\n(" + answer.reason + ")";
  return text;
}

}  // namespace krt::print
