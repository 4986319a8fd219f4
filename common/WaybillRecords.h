/*
 * Maps fixed byte positions of two stored records to named, typed fields, so that code using them
 * needs no offsets of its own. The head carries both parties, the dates, the amounts and the farm
 * block, and refers to its goods lines through an array of record numbers. The numbers in braces
 * are the stored layout: changing one makes records already written read wrongly.
 */
#pragma once
// Record shapes of a stored waybill: the head in DHEAD and its goods lines in DMEISAI.

#include "common/PackedRecord.h"

namespace krt {

// From byte 8 on the fields leave no gap: each offset is the one before plus that field's width,
// and farmRecNo, at 1097 to 1100, ends the 1101 bytes. Bytes 0 to 7 have no name here.
struct WaybillHeadRecord : PackedRecord<1101> {
  static constexpr std::size_t kLineSlots = 20;

  static constexpr ByteField deleted{8};
  static constexpr Int32Field customerRecNo{9};
  static constexpr CurrencyField ownNo{13};
  static constexpr TextField consigneeName{21, 50};
  static constexpr TextField consigneeReading{71, 50};
  static constexpr TextField consigneePostal{121, 8};
  static constexpr TextField consigneePhone{129, 20};
  static constexpr TextField consigneeFax{149, 20};
  static constexpr TextField consigneeEmail{169, 50};
  static constexpr TextArray consigneeAddress{219, 50, 3};
  static constexpr Int16Field taxFlag{369};
  static constexpr Int32Field requesterRecNo{371};
  static constexpr TextField requesterName{375, 50};
  static constexpr TextField requesterReading{425, 50};
  static constexpr TextField requesterPostal{475, 8};
  static constexpr TextField requesterPhone{483, 20};
  static constexpr TextField requesterFax{503, 20};
  static constexpr TextField requesterEmail{523, 50};
  static constexpr TextArray requesterAddress{573, 50, 2};
  static constexpr TextArray dates{673, 8, 5};
  // Another name for bytes of the array, not a second copy: dates[0] is 673 to 680 and dates[1] is
  // 681 to 688.
  static constexpr TextField receptionDate = dates[0];
  static constexpr TextField deliveryDate = dates[1];
  static constexpr CurrencyField costTotal{713};
  static constexpr CurrencyField subtotal{721};
  static constexpr ByteArray flags{729, 10};
  static constexpr ByteField printed = flags[0];
  static constexpr ByteField waybillKind = flags[2];  // 0 normal, 1 collect, 2 farm edition
  // Four bytes a slot, 739 + 20 * 4 = 819, so a change of kLineSlots would run into ownNoText or
  // leave a hole before it.
  static constexpr Int32Array lineRecNo{739, kLineSlots};
  static constexpr TextField ownNoText{819, 8};
  static constexpr Int16Field collectFlag{827};
  static constexpr TextField desiredDate{829, 8};
  // Picks a text of kDesiredTimeTexts only from 0 to 6; 2 gives 12時→14時.
  static constexpr Int32Field desiredTime{837};
  static constexpr Int32Field goodsKind{841};
  static constexpr Int32Field leisureKind{845};
  static constexpr Int32Field clubCount{849};
  static constexpr Int32Field playMonth{853};
  static constexpr Int32Field playDay{857};
  static constexpr Int32Field coolKind{861};
  static constexpr CurrencyField shippingFee{865};
  static constexpr CurrencyField taxAmount{873};
  static constexpr CurrencyField codFee{881};
  static constexpr CurrencyField total{889};
  static constexpr TextField farmPostal{897, 50};
  static constexpr TextField farmAddress{947, 50};
  static constexpr TextField farmName{997, 50};
  static constexpr TextField farmPhone{1047, 50};
  static constexpr Int32Field farmRecNo{1097};
};

// Unlike the head, this record has bytes without a field: 145 to 155, 172 to 180 and 189 to 197.
// They count towards the 207, so the offsets after them must stay.
struct WaybillLineRecord : PackedRecord<207> {
  static constexpr ByteField lineNo{0};
  static constexpr Int32Field piecesPerCase{1};  // tenths
  static constexpr Int32Field quantity{5};       // tenths
  static constexpr Int32Field goodsRecNo{9};
  static constexpr TextField goodsName{13, 50};
  static constexpr TextField spec{63, 50};
  static constexpr TextField goodsCode{113, 13};
  static constexpr TextField colour{126, 7};
  static constexpr TextField size{133, 5};
  static constexpr Int32Field cases{138};  // tenths
  static constexpr TextField unit{142, 3};
  static constexpr CurrencyField costUnitPrice{156};  // x 100
  static constexpr CurrencyField costAmount{164};
  static constexpr CurrencyField saleUnitPrice{181};
  static constexpr CurrencyField saleAmount{198};
  static constexpr ByteField deleted{206};
};

// Texts of the desired time slot, index = desiredTime.
inline constexpr const char* kDesiredTimeTexts[] = {"指定なし", "午前中", "12時→14時", "14時→16時",
                                                   "16時→18時", "18時→20時", "20時→21時"};

inline WaybillHeadRecord BlankWaybillHead() { return {}; }
inline WaybillLineRecord BlankWaybillLine() { return {}; }

}  // namespace krt
