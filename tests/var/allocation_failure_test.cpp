// Exhausted heap: every string stays valid, and an operation that cannot get its block leaves the
// string as it was.
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/var/var_test_support.h"
#include "var/block_allocator.h"

namespace {

// Allocations that may still succeed; negative: all of them.
int allocationsLeft = -1;

// Counts down to 0 and stays there, so after the first refusal every later request is refused too.
// A negative count is never changed and so never runs out.
void* failingAllocate(std::size_t bytes) {
  if (allocationsLeft == 0) return nullptr;
  if (allocationsLeft > 0) --allocationsLeft;
  return std::malloc(bytes);
}

// Routes the strings' allocations through the counter above. Both the hook and the counter are
// global, so TearDown must put them back or later tests in the same program would run out of
// memory.
class VarExhaustedHeap : public testing::Test {
 protected:
  // The counter is still -1 at this point, so nothing fails until a test calls failAfter.
  void SetUp() override { var_memory::allocate = failingAllocate; }
  void TearDown() override {
    allocationsLeft = -1;
    var_memory::allocate = var_memory::defaultAllocate;
  }
  // The next n allocations succeed and those after them fail; 0 refuses the very first.
  static void failAfter(int n) { allocationsLeft = n; }
  static void heal() { allocationsLeft = -1; }
};

// The closure works on the subject in place, and the string it returns may need a block of its
// own. That second block can fail even when the operation itself has succeeded.
struct Operation {
  const char* name;
  std::function<var(var&)> apply;  // returns what the operation returns, or a copy of the string
  // Set only where the first allocation is sure to be the subject's own. In a row such as "cat"
  // the operand var("xy") is built first, so a refusal there empties the operand and says nothing
  // about the subject.
  bool unchangedOnFailure;         // its only allocation is the string's new block
};

// Several rows pass the string to itself, as "cat self", "cpySub" and "insert" do, so the operand
// lies in the very block that the operation may replace.
const Operation operations[] = {
    {"cat", [](var& s) { return s.cat(var("xy")).copyOf(); }, false},
    {"cat self", [](var& s) { return s.cat(s).copyOf(); }, true},
    {"cat char", [](var& s) { return s.cat('q').copyOf(); }, true},
    {"revCat char", [](var& s) { return s.revCat('q').copyOf(); }, true},
    {"cpy text", [](var& s) { return s.cpy("replacement").copyOf(); }, true},
    {"cpy int", [](var& s) { return s.cpy(-12345).copyOf(); }, true},
    {"cpy double", [](var& s) { return s.cpy(2.5).copyOf(); }, true},
    {"cat long", [](var& s) { return s.cat(123456789012L).copyOf(); }, true},
    {"cpySub", [](var& s) { return s.cpySub(s, 2, 6).copyOf(); }, true},
    {"substr", [](var& s) { return s.substr(1, 5, '.').copyOf(); }, true},
    {"reSize", [](var& s) { return s.reSize(40, false, false).copyOf(); }, true},
    {"remstr", [](var& s) { return s.remstr(1, 3).copyOf(); }, true},
    {"insert", [](var& s) { return s.insert(s, 2, false).copyOf(); }, true},
    {"removeChar", [](var& s) { return s.removeChar('a').copyOf(); }, true},
    {"strip", [](var& s) { return s.strip('1', Both).copyOf(); }, true},
    {"translateChar NUL", [](var& s) { return s.translateChar('x', '\0').copyOf(); }, true},
    {"left", [](var& s) { return s.left(3).copyOf(); }, true},
    {"flush", [](var& s) { return s.flush().copyOf(); }, false},
    {"copy constructor", [](var& s) { return var(s).copyOf(); }, false},
    {"text constructor", [](var& s) { return var(static_cast<char*>(s), 30, false).copyOf(); }, false},
    {"at", [](var& s) { return s.at(2); }, false},
    {"revCat", [](var& s) { return s.revCat(var("<<")).copyOf(); }, false},
    {"reverse search", [](var& s) { return var(s.reverseBoyerMooreSearch(var("px")) > 0 ? "y" : "n"); }, false},
    {"subWord", [](var& s) { return s.subWord(2, 2, " ").copyOf(); }, false},
    {"lastWord", [](var& s) { return s.lastWord(" ").copyOf(); }, false},
    {"containWord", [](var& s) { return var(s.containWord(var("a=b"), " ", '(', true) ? "y" : "n"); }, false},
    {"wordBeginsWith", [](var& s) { return var(s.wordBeginsWith(var("(c"), " ", false) ? "y" : "n"); }, false},
    {"containsWord", [](var& s) { return var(s.containsWord(var("a=b"), ' ', false) >= 0 ? "y" : "n"); }, false},
    {"word", [](var& s) { return s.word(1, ' '); }, false},
    {"right marker", [](var& s) { return s.right(var("a=")).copyOf(); }, false},
    {"rightOf", [](var& s) { return s.rightOf(var("A="), false, 2).copyOf(); }, false},
    {"leftOf", [](var& s) { return s.leftOf(var("("), true, 1).copyOf(); }, false},
    {"between", [](var& s) { return s.between(var("("), var(")"), false).copyOf(); }, false},
    {"revBetween", [](var& s) { return s.revBetween(var("p"), var("P"), false).copyOf(); }, false},
    {"notBetween", [](var& s) { return s.notBetween(var("("), var(")"), false).copyOf(); }, false},
    {"split position", [](var& s) { return s.split(4, 1); }, false},
    {"split marker", [](var& s) { return s.split(var("="), true); }, false},
    {"split char", [](var& s) { return s.split(' ', 0, 1); }, false},
    {"split text", [](var& s) { return s.split("one two", 3, 1); }, false},
    {"splitTo position", [](var& s) { return s.splitTo(4, 1); }, false},
    {"splitTo marker", [](var& s) { return s.splitTo(var("="), false); }, false},
    {"splitTo char", [](var& s) { return s.splitTo('=', 0, 1); }, false},
    {"removeText", [](var& s) { return s.removeText(var("px")).copyOf(); }, false},
    {"removeByChar", [](var& s) { return s.removeByChar(s).copyOf(); }, false},
    {"translateByChar", [](var& s) { return s.translateByChar(var("ap"), var("A")).copyOf(); }, false},
    {"cal add", [](var& s) { return s.cal(var("5px"), Add).copyOf(); }, false},
    {"cal text", [](var& s) { return s.cal(var("(c)"), Divide).copyOf(); }, false},
    {"operator+ int", [](var& s) { return s + 7; }, false},
    {"operator* double", [](var& s) { return s * 1.5; }, false},
    {"free operator", [](var& s) { return 3L - s; }, false},
    {"char operator", [](var& s) { return '4' / s; }, false},
    {"prefix increment", [](var& s) { return (++s).copyOf(); }, false},
    {"postfix increment", [](var& s) { return (s++).copyOf(); }, false},
    {"compare numbers", [](var& s) { return var(s == 10 ? "y" : "n"); }, false},
    {"free cat", [](var& s) { return cat(s, 2.5); }, false},
    {"free remstr", [](var& s) { return remstr(static_cast<char*>(s), 1, 2); }, false},
};

// Its 17 characters give every operation something to work on: a leading number for arithmetic,
// blanks between words, "=" and brackets as markers, and "10px" at both ends for searches in
// either direction.
const char* const subjectText = "10px a=b (c) 10px";

}  // namespace

TEST_F(VarExhaustedHeap, ConstructorsGiveTheEmptyString) {
  // Every constructor up to heal() asks for a block and is refused. `copy` is made from `text`,
  // which is by then already empty.
  failAfter(0);
  var text("abc");
  var spare("abc", 9, false);
  var fixed("abc", 9, true);
  var scratch(17, false);
  var copy(text);
  heal();
  for (const var* v : {&text, &spare, &fixed, &scratch, &copy}) EXPECT_TRUE(holds(*v, "", 0));
  // The fixed size is a property of the string and not of its block, so it survives the failed
  // allocation.
  EXPECT_FALSE(fixed.isAutoResizable());
  // The empty string needs no heap at all.
  failAfter(0);
  // Neither of these may depend on an allocation, since the empty string is what the other
  // constructors fall back on.
  var empty;
  var emptyText("");
  EXPECT_TRUE(holds(empty, "", 0));
  EXPECT_TRUE(holds(emptyText, "", 0));
}

TEST_F(VarExhaustedHeap, EveryStringStaysValidWhereverAnAllocationFails) {
  for (const Operation& op : operations) {
    // Fixed strings cannot grow, so they take other paths through the same operations.
    for (bool fixed : {false, true}) {
      // Moves the failure along one allocation at a time. Once n exceeds what an operation needs,
      // it simply runs to the end and must still leave valid strings.
      for (int n = 0; n < 12; ++n) {
        SCOPED_TRACE(testing::Message() << op.name << (fixed ? " fixed" : "") << ", allocation " << n
                                        << " fails");
        // Built before failAfter, so the subject always starts with its block and its full text.
        // The fixed one has room for 24 characters, 7 more than the text.
        var subject(subjectText, fixed ? 24 : 0, fixed);
        const std::string before = text(subject);
        const int capacityBefore = subject.allocated();
        failAfter(n);
        // Covers the operation and the making of its result; either may be the one that is
        // refused.
        var result = op.apply(subject);
        // Must be read before heal(), which sets the counter back to -1.
        const bool failed = allocationsLeft == 0;
        heal();
        EXPECT_TRUE(isValid(subject));
        EXPECT_TRUE(isValid(result));
        // Only n == 0 is sure to refuse the string's new block. With n == 1 that block is granted
        // and the string may rightly change, while the copy made for the result is what fails.
        if (op.unchangedOnFailure && !fixed && n == 0 && failed) {
          // The capacity is compared as well as the text, so a string that records its new size
          // before it has the block is caught.
          EXPECT_TRUE(holds(subject, before, capacityBefore));
        }
      }
    }
  }
}
