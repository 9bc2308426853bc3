// Exchange with interpreter descriptors, through Regina's real result allocator.
#define INCL_RXFUNC
#include <rexxsaa.h>

#include <cstring>
#include <string>

#include "platform/rexx/var_rxstring.h"
#include "tests/var/var_test_support.h"

namespace {

// An interpreter-supplied result block of `size` bytes with guard bytes behind it.
struct ResultBlock {
  static constexpr std::size_t guard = 64;
  explicit ResultBlock(std::size_t size) : size(size), bytes(size + guard, 'G') {
    // On entry strlength tells set how much room the block has; on return it is the length of the
    // result.
    descriptor.strlength = size;
    // The descriptor points into this object's own string, so a copied or moved ResultBlock would
    // carry a pointer to the wrong bytes.
    descriptor.strptr = bytes.data();
  }
  ~ResultBlock() {
    // Only a block that set put in place of ours belongs to the interpreter's allocator; our own
    // bytes are released by the std::string.
    if (descriptor.strptr != nullptr && descriptor.strptr != bytes.data()) RexxFreeMemory(descriptor.strptr);
  }
  bool guardIntact() const { return bytes.find_first_not_of('G', size) == std::string::npos; }
  // Built from the length, not up to a terminator, so zero bytes inside a result are compared too.
  std::string result() const { return std::string(descriptor.strptr, descriptor.strlength); }

  std::size_t size;
  std::string bytes;
  RXSTRING descriptor;
};

}  // namespace

TEST(VarSetResult, ShortResultsGoIntoTheInterpretersBlock) {
  ResultBlock block(256);
  var("0").set(&block.descriptor);
  EXPECT_EQ(block.descriptor.strptr, block.bytes.data());
  EXPECT_EQ(block.result(), "0");
  // The terminator is written behind the result but is not counted in strlength.
  EXPECT_EQ(block.descriptor.strptr[1], 0);
  EXPECT_TRUE(block.guardIntact());

  ResultBlock empty(256);
  var().set(&empty.descriptor);
  EXPECT_EQ(empty.descriptor.strlength, 0u);
  EXPECT_EQ(empty.descriptor.strptr[0], 0);

  ResultBlock exact(4);  // three characters and the terminator fit exactly
  var("abc").set(&exact.descriptor);
  EXPECT_EQ(exact.descriptor.strptr, exact.bytes.data());
  EXPECT_EQ(exact.result(), "abc");
  EXPECT_TRUE(exact.guardIntact());
}

TEST(VarSetResult, LongResultsGetANewBlockAndNothingIsWrittenPastTheOldOne) {
  const std::string longText(5000, 'x');
  ResultBlock block(256);
  // 5000 characters and a terminator exceed the 256 bytes offered, so set must replace strptr. The
  // destructor of ResultBlock then frees the new block.
  var(longText.c_str()).set(&block.descriptor);
  EXPECT_NE(block.descriptor.strptr, block.bytes.data());
  EXPECT_EQ(block.result(), longText);
  EXPECT_EQ(block.descriptor.strptr[5000], 0);
  EXPECT_EQ(block.bytes, std::string(256 + ResultBlock::guard, 'G'));  // the old block untouched

  ResultBlock tight(3);
  var("abc").set(&tight.descriptor);  // no room for the terminator
  EXPECT_NE(tight.descriptor.strptr, tight.bytes.data());
  EXPECT_EQ(tight.result(), "abc");
  EXPECT_TRUE(tight.guardIntact());

  ResultBlock none(0);
  // Without any block supplied, even a short result has to be allocated.
  none.descriptor.strptr = nullptr;
  var("abc").set(&none.descriptor);
  EXPECT_EQ(none.result(), "abc");
}

TEST(VarSetResult, WithoutMemoryTheResultIsCutToTheSuppliedBlock) {
  const var_rexx::ResultBlockAllocator regina = var_rexx::allocateResultBlock;
  var_rexx::allocateResultBlock = [](std::size_t) -> char* { return nullptr; };
  ResultBlock block(8);
  var("a long result").set(&block.descriptor);
  // The hook is global, so it is restored right after the call; otherwise later tests would run
  // without an allocator.
  var_rexx::allocateResultBlock = regina;
  EXPECT_EQ(block.descriptor.strptr, block.bytes.data());
  // Eight bytes hold seven characters and the terminator.
  EXPECT_EQ(block.result(), "a long ");
  EXPECT_EQ(block.descriptor.strptr[7], 0);
  EXPECT_TRUE(block.guardIntact());
}

// An auto-resizable string hands over its whole capacity, here 5 bytes for "ab"; a fixed one hands
// over just its text, 2 bytes.
TEST(VarSetResult, LengthIsTheCapacityOrTheFixedText) {
  ResultBlock spare(256);
  var("ab", 5, false).set(&spare.descriptor);
  // The spare zero bytes are part of the result: the interpreter never sees unwritten bytes.
  EXPECT_EQ(spare.result(), std::string("ab\0\0\0", 5));
  EXPECT_EQ(spare.descriptor.strptr[5], 0);

  ResultBlock fixed(256);
  var("ab", 5, true).set(&fixed.descriptor);
  EXPECT_EQ(fixed.result(), "ab");
}

TEST(VarSetResult, ByReferenceLendsTheBlock) {
  var v("lent");
  RXSTRING r{99, nullptr};
  // No copy is made: r points at v's own block and is usable only as long as v keeps that block.
  // flush(r) then clears the descriptor without touching v's text.
  v.set(r);
  EXPECT_EQ(r.strptr, static_cast<char*>(v));
  EXPECT_EQ(r.strlength, 4u);
  v.flush(r);
  EXPECT_EQ(r.strptr, nullptr);
  EXPECT_EQ(r.strlength, 0u);
  EXPECT_TRUE(holds(v, "lent"));
}

TEST(VarGet, ReadsADescriptor) {
  var v("kept");
  RXSTRING omitted{5, nullptr};
  // A null pointer marks an omitted argument, whatever its length says; like a zero length, it
  // leaves the string unchanged.
  EXPECT_TRUE(holds(v.get(&omitted), "kept"));
  char text[] = "ab\0cd";
  RXSTRING zeroLength{0, text};
  EXPECT_TRUE(holds(v.get(&zeroLength), "kept"));
  RXSTRING five{5, text};
  // Five characters set the capacity, but the text ends at the embedded zero. holds requires zeros
  // behind the text, so "cd" must not remain in the block.
  EXPECT_TRUE(holds(v.get(&five), "ab", 5));

  // The descriptor's text need not be terminated: no more than strlength characters are read.
  char unterminated[3] = {'x', 'y', 'z'};
  RXSTRING three{3, unterminated};
  EXPECT_TRUE(holds(v.get(&three), "xyz", 3));
  var fixed(nullptr, 10, true);
  EXPECT_TRUE(holds(fixed.get(&three), "xyz", 10));
  var small(nullptr, 2, true);
  EXPECT_TRUE(holds(small.get(&three), "xy", 2));
}
