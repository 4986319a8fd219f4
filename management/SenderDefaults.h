#pragma once
// The sender data that printed waybills carry (KANRI records 40 and 41) as the
// administration main window shows it, and the writer of the two records.

#include <array>
#include <cstdint>
#include <string>

#include "common/KanriRecords.h"
#include "common/Session.h"

namespace krt {

// Writes record 40, then record 41, of the file the flag chooses (0 KANRI in slot 0,
// any other value KANRI2 in slot 1), under one retry rule shared by both writes. Takes
// no lock: the caller holds the lock of record 40 for its whole read, change and write.
// False when a write fails; record 40 then may already hold its new bytes.
bool WriteSenderDefaults(Session& s, const SenderDefaultsRecord& defaults, const SenderShopsRecord& shops,
                         int16_t fileFlag);

// The main window's fields of the sender data, as the operator sees and types them.
struct SenderFields {
  int requesterPrintMode = 0;  // list index 0-3; another stored value stays as it is
  std::string name, postalCode, address1, address2, phone;
  bool printBranchCode = false;
  std::string branchCode1, branchCode2;  // the two codes of 3 characters
  bool printCustomerCode = false;
  std::string customerCode;
  bool printShops = false;
  std::array<std::string, 3> shopNames;
  bool printReceptionDate = false;
  bool printDeliveryDate = false;
  bool printPhonePrefix = false;  // farm edition
  std::string phonePrefix;        // farm edition
};

// The four choices of how the requester block is printed, in list order.
inline constexpr std::array<const char*, 4> kRequesterPrintModes = {
    "印刷しない", "管理台帳の内容を印刷", "送り状の内容を印刷", "送り状に入力していない場合は、管理台帳の内容を印刷"};

// The fields as the window shows the stored records (texts cut at their first NUL and
// trimmed, each cut to its field's byte limit).
SenderFields SenderFieldsFromRecords(const SenderDefaultsRecord& defaults, const SenderShopsRecord& shops);
// Puts the fields into records read as stored. The farm edition's phone prefix and its
// flag are taken only in the farm edition; otherwise they keep their stored values.
void PutSenderFields(const SenderFields& fields, int edition, SenderDefaultsRecord& defaults,
                     SenderShopsRecord& shops);

// Indices of the main window's text fields (Text1(i)).
enum SenderText : int {
  kTxtName = 0, kTxtPostalCode = 1, kTxtAddress1 = 2, kTxtAddress2 = 3, kTxtPhone = 4,
  kTxtBranch1 = 5, kTxtBranch2 = 6, kTxtCustomerCode = 7, kTxtShop1 = 8, kTxtShop2 = 9, kTxtShop3 = 10,
  kTxtPhonePrefix = 11, kTxtDataFolder = 12,
};
constexpr int kSenderTextCount = 13;

// The CP932 byte limit a field's text is cut to while typing; 0 = none beyond its
// length in characters.
int SenderTextByteLimit(int index);
// The most characters a field takes.
int SenderTextMaxLength(int index);
// The text cut to the field's length in characters and its byte limit (never splitting
// a character), as the field holds it.
std::string CutSenderText(int index, const std::string& text);

}  // namespace krt
