// Tests of the one-pass decoding of answers: a malformed answer leaves the record zero-filled, a
// failure text names the path and the first wrong value, a later duplicate member replaces an
// earlier one only when it fits its field; and the fuzz entry that checks the decoder against
// the tree-walking reference, over generated answers.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_entry.h"
#include "fuzz_inputs.h"
#include "platform/json_reader.h"
#include "techdata/records.h"

namespace seatrelay::techdata {
namespace {

// A page with one subscription "S1" whose object is `members` (without braces).
std::string pageWith(const std::string& members) {
  // The text is spliced in unescaped, so members may be any JSON fragment, even a broken one. Byte
  // offsets expected below depend on this frame: 71 bytes come before members and 13 after it.
  return R"({"Result":"Success","BodyText":{"totalPages":1,"subscriptions":[{"S1":{)" + members +
         "}}]},\"Key\":7}";
}

// A syntax fault outranks everything else: it hides a wrong value met earlier and takes back
// members already filled, so a broken answer never leaves a half-filled record behind.
TEST(OnePassDecode, LeavesTheRecordZeroFilledWhenTheAnswerIsMalformed) {
  struct Case {
    const char* name;
    std::string body;
    std::string failure;
  };
  // Offsets count from 0 and name the byte where parsing stopped. The page with sku K is 71 + 9 +
  // 13 = 93 bytes long, so the added x is byte 93. In {"a":01} the 0 is already a complete number,
  // and the 1 at byte 32 is the fault. In the depth case 28 bytes precede the brackets, so byte
  // 539 is the 512th bracket; the outer object takes a level too, and a change of json::kMaxDepth
  // moves that offset.
  const Case cases[] = {
      {"cut after filled members", R"({"Result":"Success","BodyText":{"totalPages":2)",
       "TechDataSubscriptions: invalid JSON at byte 46: expected ',' or '}'"},
      {"trailing data after a whole page", pageWith(R"("sku":"K")") + "x",
       "TechDataSubscriptions: invalid JSON at byte 93: unexpected data after the value"},
      {"fault after a wrong value", R"({"Key":"7","Result":"Success",})",
       "TechDataSubscriptions: invalid JSON at byte 30: expected a member name"},
      {"fault inside a skipped member", R"({"Result":"Success","extra":[{"a":"\q"}]})",
       "TechDataSubscriptions: invalid JSON at byte 36: invalid escape"},
      {"fault inside a wrong value", R"({"Result":"Success","Key":{"a":01}})",
       "TechDataSubscriptions: invalid JSON at byte 32: expected ',' or '}'"},
      {"too deep inside a skipped member",
       R"({"Result":"Success","extra":)" + std::string(json::kMaxDepth, '['),
       "TechDataSubscriptions: invalid JSON at byte 539: nested too deeply"},
      {"null then more", "null null",
       "TechDataSubscriptions: invalid JSON at byte 5: unexpected data after the value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    // A leftover value makes the test show that decodeAnswer clears the record, not merely that it
    // leaves it alone.
    record.Result = "left from before";
    EXPECT_EQ(decodeAnswer(c.body, record), c.failure);
    EXPECT_EQ(record, TechDataSubscriptions{});
  }
}

// Wrong types do not stop the walk: the first one is named and the later ones are only counted.
// The list case has two, the array at index 1 and the false inside S2, hence "and 1 more".
TEST(OnePassDecode, NamesThePathAndTheFirstWrongValue) {
  struct Case {
    const char* name;
    std::string body;
    std::string failure;
  };
  const std::string longKey(50, 'k');
  const Case cases[] = {
      {"bare true", "true", "cannot decode true into the answer (object)"},
      {"bare number", "12", "cannot decode number into the answer (object)"},
      {"list element", R"({"BodyText":{"subscriptions":[{},[],{"S2":{"quantity":false}}]}})",
       "cannot decode array into field BodyText.subscriptions[1] (object) (and 1 more)"},
      {"key quoted and cut",
       R"({"BodyText":{"subscriptions":[{")" + longKey + R"(\"\u00e9":"x"}]}})",
       R"(cannot decode string into field BodyText.subscriptions[0][")" + std::string(40, 'k') +
           R"("] (object))"},
      {"number literal cut",
       pageWith(R"("quantity":1.00000000000000000000000000000000000000000000000001)"),
       R"(cannot decode number 1.00000000000000000000000000000000000000 into field )"
       R"(BodyText.subscriptions[0]["S1"].quantity (integer))"},
      {"string value escaped for an integer", pageWith(R"("quantity":"<\"5\">")"),
       R"(cannot decode string "\u003c\"5\"\u003e" into field )"
       R"(BodyText.subscriptions[0]["S1"].quantity (integer))"},
      {"text never quoted", pageWith(R"("name":{"secret":"s"},"sku":["secret"])"),
       R"(cannot decode object into field BodyText.subscriptions[0]["S1"].name (text) (and 1 more))"},
      {"path by field name, not member name", R"({"bodytext":{"TOTALPAGES":"2"}})",
       "cannot decode string \"2\" into field BodyText.totalPages (integer)"},
      {"float out of range", pageWith(R"("unitPrice":-1e999)"),
       R"(cannot decode number -1e999 into field BodyText.subscriptions[0]["S1"].unitPrice (float))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    EXPECT_EQ(decodeAnswer(c.body, record), "TechDataSubscriptions: " + c.failure);
  }
}

// Each case gives one field two values. A fitting later value overwrites, null keeps the old value
// without a failure, and a wrong type keeps it and reports one. Lists are replaced as a whole;
// nested records are decoded into, so domain d survives the later 7.
TEST(OnePassDecode, KeepsAnEarlierValueWhenTheLaterDuplicateDoesNotFit) {
  struct Case {
    const char* name;
    std::string members;
    std::string written;  // a piece of the subscription's document
    bool fails;
  };
  const Case cases[] = {
      {"later text wins", R"("name":"a","name":"b")", R"("name":"b")", false},
      {"later wrong type", R"("name":"a","name":5)", R"("name":"a")", true},
      {"later null", R"("name":"a","name":null)", R"("name":"a")", false},
      {"later list replaces", R"("subscriptionHistory":[{"sku":"1"},{}],"subscriptionHistory":[])",
       R"("subscriptionHistory":[])", false},
      {"later list not a list", R"("subscriptionHistory":[{"sku":"1"}],"subscriptionHistory":{})",
       R"("subscriptionHistory":[{"createdBy":"","createdOn":"","message":"","sku":"1",)", true},
      {"later record merges", R"("additionalData":{"domain":"d"},"additionalData":{"domain":7})",
       R"("additionalData":{"domain":"d",)", true},
      {"case-folded duplicate", R"("quantity":1,"QUANTITY":2)", R"("quantity":2,)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TechDataSubscriptions record;
    EXPECT_EQ(decodeAnswer(pageWith(c.members), record).has_value(), c.fails);
    ASSERT_EQ(record.BodyText.Subscriptions.size(), 1u);
    const std::string document = toJson(record.BodyText.Subscriptions[0].at("S1"));
    EXPECT_NE(document.find(c.written), std::string::npos) << document;
  }
}

// Names the decoders must tell apart: members of the records in other forms, unknown names.
const std::vector<std::string> kOddNames = {"TOTALPAGES", "bodytext", "mssubscriptionid",
                                            "\u017Fku",   "\u212Aey", "\\u0073ku",
                                            "sKu\\u0000", "skus",     "extra",
                                            "",           "\xFF",     "S1"};

// Values of each field type, and values of any type (numbers that are no integer or out of
// range, texts with escapes or ill-formed UTF-8).
const std::vector<std::string> kTexts = {R"("x")", R"("")", R"("\u00e9\ud800")", "\"\xC3\xA9\"",
                                         R"("a text of more bytes than any failure text quotes")"};
const std::vector<std::string> kIntegers = {"5", "-5", "0", "-0", "9223372036854775807"};
const std::vector<std::string> kFloats = {"12", "12.5", "-0", "1e-400", "0.1", "1e21", "-1.5E-7"};
// The two 19-digit numbers lie one step outside the signed 64-bit range at either end, and 1e999
// is beyond a double. 5.0 and 5e0 equal five but are not written as integers.
const std::vector<std::string> kScalars = {
    "5.0",  "5e0",   "1e999", "-1e999", "9223372036854775808", "-9223372036854775809",
    "true", "false", "null",  R"("5")", "\"\xC3\xA9\xFF\"",    R"("<&>\"")",
    "-5",   "12.5",  R"("x")"};

// The members the records know, per kind of object (an index into this list), as name:type:
// t text, i integer, f float, oN an object of kind N, lN a list of them.
const std::vector<std::string> kKnown = {
    "Result:t BodyText:o1 Key:i access_token:t token_type:t expires_in:i",
    "totalRecords:i totalRecords:t totalPages:i page:i subscriptions:l2 endCustomersDetails:l6",
    "S1:o3 S2:o3 8f3c2a10-77be-4c1e-9a55-0d2b6c1e4f21-0001-\\u00e9:o3",
    "name:t sku:t quantity:i unitPrice:f vendorName:t sf_id:t additionalData:o4 "
    "subscriptionHistory:l5",
    "domain:t MsSubscriptionId:t nceCommitmentTerm:i listingName:t",
    "sku:t totalSeats:i message:t",
    "endCustomerId:t companyName:t postalCode:t",
};

// Answers shaped like the three kinds of page: objects whose members are mostly those of the
// record expected there (sometimes in another letter case or escaped), with values mostly of
// the field's type; one in four answers is then cut, or given a stray byte.
class AnswerGenerator {
 public:
  // Parses each line of kKnown into the entry of known_ with the same index, which is what the
  // digits in o and l types refer to. For example subscriptions:l2 becomes the name subscriptions,
  // type l and kind 2, while Result:t has no digit and gets kNone.
  explicit AnswerGenerator(std::uint32_t seed) : random_(seed) {
    for (const std::string& line : kKnown) {
      std::vector<Known>& kind = known_.emplace_back();
      std::istringstream members(line);
      for (std::string member; members >> member;) {
        const std::size_t colon = member.find(':');
        const std::string type = member.substr(colon + 1);
        kind.push_back({member.substr(0, colon), type[0],
                        type.size() > 1 ? std::stoi(type.substr(1)) : kNone});
      }
    }
  }

  std::string answer() {
    std::string out;
    if (pick(8) == 0) {
      value(out, 0);
    } else {
      object(out, kEnvelope, 0);
    }
    // Damage is done to the finished text, so it can hit any place. The + 1 lets a cut keep
    // anything from no bytes to all of them and lets a stray byte land at the very end; it also
    // keeps pick from being called with 0.
    if (const std::size_t fault = pick(8); fault == 0) {
      out.resize(pick(out.size() + 1));
    } else if (fault == 1) {
      out.insert(pick(out.size() + 1), 1, static_cast<char>(pick(256)));
    }
    return out;
  }

 private:
  // Bounds the nesting of values of any kind and is unrelated to json::kMaxDepth. Objects of known
  // kinds end by themselves, because kKnown refers only to kinds further down its list.
  static constexpr int kMaxDepth = 6;
  // Marks objects and lists without known members; it must not be used as an index into known_.
  static constexpr int kNone = -1;
  static constexpr int kEnvelope = 0;

  struct Known {
    std::string name;
    char type;
    int kind;
  };

  // Requires n > 0. All choices come from one engine, so a seed replays a whole run, and an added
  // or removed draw changes what is generated after it.
  std::size_t pick(std::size_t n) { return random_() % n; }

  const std::string& any(const std::vector<std::string>& values) {
    return values[pick(values.size())];
  }

  // The name in another form one time in four: upper or lower case, or its first letter escaped.
  std::string variant(std::string name) {
    switch (pick(12)) {
      case 0:
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        break;
      case 1:
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        break;
      case 2: {
        constexpr std::string_view kHex = "0123456789abcdef";
        const auto first = static_cast<unsigned char>(name[0]);
        name.replace(0, 1, std::string("\\u00") + kHex[first / 16] + kHex[first % 16]);
        break;
      }
      default:
        break;
    }
    return name;
  }

  void member(std::string& out, const Known& known, int depth) {
    out += '"' + variant(known.name) + "\":";
    // One value in four ignores the field's type, which puts wrong values at known paths.
    if (pick(4) == 0) return value(out, depth);
    switch (known.type) {
      case 't':
        out += any(kTexts);
        break;
      case 'i':
        out += any(kIntegers);
        break;
      case 'f':
        out += any(kFloats);
        break;
      case 'o':
        object(out, known.kind, depth);
        break;
      default:
        list(out, known.kind, depth);
        break;
    }
  }

  // Names are drawn with replacement, so one object may hold the same member twice, perhaps in
  // another letter case; that brings the duplicate rules into play.
  void object(std::string& out, int kind, int depth) {
    out += '{';
    const std::size_t members = pick(7);
    for (std::size_t i = 0; i < members; ++i) {
      if (i > 0) out += ',';
      if (kind != kNone && pick(4) != 0) {
        member(out, known_[kind][pick(known_[kind].size())], depth + 1);
      } else {
        out += '"' + any(kOddNames) + "\":";
        value(out, depth + 1);
      }
    }
    out += '}';
  }

  void list(std::string& out, int kind, int depth) {
    out += '[';
    const std::size_t items = pick(4);
    for (std::size_t i = 0; i < items; ++i) {
      if (i > 0) out += ',';
      if (pick(6) == 0) {
        value(out, depth + 1);
      } else {
        object(out, kind, depth + 1);
      }
    }
    out += ']';
  }

  void value(std::string& out, int depth) {
    // From kMaxDepth on, choice 9 forces a scalar, which ends the recursion; otherwise three
    // choices in ten nest further.
    const std::size_t choice = depth >= kMaxDepth ? 9 : pick(10);
    switch (choice) {
      case 0:
      case 1:
        return object(out, kNone, depth);
      case 2:
        return list(out, kNone, depth);
      case 3:
        out += any(kTexts);
        return;
      case 4:  // a literal that a failure text may cut
        // Between 0 and 59 zeros give a literal of 6 to 65 characters, so short and long ones both
        // occur.
        out += "-1." + std::string(pick(60), '0') + "1e1";
        return;
      default:
        out += any(kScalars);
        return;
    }
  }

  std::vector<std::vector<Known>> known_;
  std::mt19937 random_;
};

// Nothing is returned or asserted here, so fuzz::records has to report a disagreement itself.
void decodeBoth(const std::string& input) {
  fuzz::records(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// Two sources feed the same comparison: answers of the right shape, then inputs that fuzzInputs
// makes with a dictionary of fragments. The fixed seeds make a failing run repeatable.
TEST(RecordsFuzz, DecodesAsTheTreeDecoderOnGeneratedAnswers) {
  AnswerGenerator generator(20240612);
  for (int i = 0; i < 20000; ++i) decodeBoth(generator.answer());

  std::vector<std::string> dictionary = {"{",
                                         "}",
                                         "[",
                                         "]",
                                         ",",
                                         ":",
                                         "\"",
                                         "\\",
                                         R"({"BodyText":{)",
                                         R"("subscriptions":[{"S1":{)",
                                         R"("endCustomersDetails":[{)",
                                         R"("additionalData":{)",
                                         R"("subscriptionHistory":[)",
                                         R"("Result":)",
                                         R"("Key":)",
                                         R"("totalRecords":)",
                                         R"("quantity":)",
                                         R"("unitPrice":)",
                                         R"("name":)",
                                         R"("nceCommitmentTerm":)",
                                         R"("totalSeats":)",
                                         R"("expires_in":)"};
  for (const std::string& name : kOddNames) dictionary.push_back('"' + name + "\":");
  for (const auto* values : {&kTexts, &kIntegers, &kFloats, &kScalars}) {
    dictionary.insert(dictionary.end(), values->begin(), values->end());
  }
  for (const std::string& input : fuzzInputs(20240613, 4000, dictionary)) decodeBoth(input);
}

}  // namespace
}  // namespace seatrelay::techdata
