// Enter in a party's postal code: every form the address lookup recognises is shown as
// "NNN-NNNN"; only an unrecognised code gets the hyphen after its third character. (The
// box takes 8 bytes, so forms with "〒" or full-width digits never arrive whole.)
#include <gtest/gtest.h>

#include "EntryFixture.h"

namespace krt::test {
namespace {

TEST(PostalEnter, TypedFormsOfACode) {
  struct Case {
    std::string typed, shown;
  } cases[] = {
      {"2720034", "272-0034"},   {"272-0034", "272-0034"}, {"272 0034", "272-0034"},
      {"272ｰ0034", "272-0034"},  {" 2720034", "272-0034"},
      {"12345", "123-45"},        {"123", "123"},
  };
  for (const Case& c : cases) {
    for (FieldRef f : {Cust(3), Req(3)}) {
      SCOPED_TRACE(c.typed + (f.group == FieldGroup::kCustomer ? " customer" : " requester"));
      EntryHarness h;
      h.Start();
      h.Type(f, c.typed);
      h.Enter(f);
      EXPECT_EQ(h.Text(f), c.shown);
    }
  }
}

}  // namespace
}  // namespace krt::test
