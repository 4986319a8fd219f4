#include "printing/Spooler.h"

#include <cups/cups.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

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

// One attribute request to the scheduler; null when it did not answer.
ipp_t* AskScheduler(ipp_op_t operation, const char* uriAttribute, const char* uri, const char* const* wanted, int count) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, uriAttribute, nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count, nullptr, wanted);
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  if (response && ippGetStatusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
    ippDelete(response);
    return nullptr;
  }
  return response;
}

std::string TextOf(ipp_t* response, const char* name) {
  ipp_attribute_t* a = ippFindAttribute(response, name, IPP_TAG_ZERO);
  const char* text = a ? ippGetString(a, 0, nullptr) : nullptr;
  return text ? text : "";
}

// What the queue itself says (the reason it was rejected or stopped with, or its
// driver's last error), and whether it is stopped.
struct QueueState {
  std::string message;
  bool stopped = false;
  bool busy = false;  // printing a job
};

QueueState StateOfQueue(const std::string& queue) {
  QueueState state;
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", queue.c_str());
  static const char* const wanted[] = {"printer-state", "printer-state-message"};
  if (ipp_t* response = AskScheduler(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", uri, wanted, 2)) {
    if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
      state.stopped = ippGetInteger(a, 0) == IPP_PSTATE_STOPPED;
      state.busy = ippGetInteger(a, 0) == IPP_PSTATE_PROCESSING;
    }
    state.message = TextOf(response, "printer-state-message");
    ippDelete(response);
  }
  return state;
}

// The scheduler's words, then the queue's own when they say more.
std::string WithQueueMessage(std::string reason, const std::string& queue) {
  const std::string said = StateOfQueue(queue).message;
  if (!said.empty() && reason.find(said) == std::string::npos) reason += reason.empty() ? said : "\r\n" + said;
  return reason;
}

// How long a taken job is watched: a filter or backend fails within moments of the
// scheduler starting it. A job still waiting or printing after this counts as taken.
constexpr int kWatchMilliseconds = 10000;

// Watches the job until the scheduler has printed it, holds it, keeps it for a
// stopped queue, or gives it up; true when it gave it up (aborted, cancelled, or
// stopped on an error), with its words for why.
bool JobGivenUp(const std::string& queue, int job, std::string& reason) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", job);
  static const char* const wanted[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
  for (int waited = 0;;) {
    ipp_t* response = AskScheduler(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", uri, wanted, 3);
    // A job the scheduler holds but will not describe is still its job.
    if (!response) return false;
    ipp_attribute_t* stateAttr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
    const int state = stateAttr ? ippGetInteger(stateAttr, 0) : IPP_JSTATE_COMPLETED;
    const bool givenUp = state == IPP_JSTATE_CANCELED || state == IPP_JSTATE_ABORTED || state == IPP_JSTATE_STOPPED;
    if (givenUp) {
      reason = TextOf(response, "job-printer-state-message");
      if (reason.empty())
        if (ipp_attribute_t* r = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD))
          for (int i = 0; i < ippGetCount(r); ++i)
            if (const char* text = ippGetString(r, i, nullptr)) reason += (reason.empty() ? "" : ", ") + std::string(text);
      reason = WithQueueMessage(reason, queue);
    }
    ippDelete(response);
    if (givenUp) return true;
    const bool unsettled = state == IPP_JSTATE_PENDING || state == IPP_JSTATE_PROCESSING;
    if (!unsettled || waited >= kWatchMilliseconds) return false;
    // Waiting behind another job (a batch of one document a waybill on a busy printer):
    // nothing about this one can be learnt soon, so it is not waited for.
    if (state == IPP_JSTATE_PENDING) {
      const QueueState q = StateOfQueue(queue);
      if (q.stopped || q.busy) return false;
    }
    const int step = waited < 1000 ? 50 : 200;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    waited += step;
  }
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
    answer.reason = WithQueueMessage(cupsLastErrorString(), queue);
    return answer;
  }
  answer.jobId = job;
  if (!SendDocument(queue, job, documentPath, title, answer.reason)) {
    // Half a document is not left to print.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return answer;
  }
  if (JobGivenUp(queue, job, answer.reason)) {
    // A job stopped on an error would print once someone restarts it, though the
    // operator was told it did not.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.c_str(), job, 0);
    return answer;
  }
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
