// The document's own value type: what a JSON library used to guarantee and the
// program now owns. Numbers are written as the library writes them, deep trees
// are freed without recursion, and copies share objects until one side changes.

#include "model/json.h"

#include <QRandomGenerator>
#include <QTest>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

// Lets std::string be the type of a test data column, so that texts holding NUL or broken UTF-8
// reach the test byte for byte.
Q_DECLARE_METATYPE(std::string)

namespace {

// Any of the 2^64 patterns can come out, so the result may be infinite, NaN or subnormal, and
// callers must allow for that. The bytes are copied because reading an integer through a double
// pointer is undefined.
double random_bits(QRandomGenerator& random)
{
    const quint64 bits = random.generate64();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

// A chain of `levels` lists, each the only element of the one above, built
// without recursion.
Json nested_lists(int levels)
{
    // The root counts as the first level, so the loop adds levels - 1 lists: 3 gives [[[]]]. The
    // pointer stays good because only the innermost list grows.
    Json root = Json::array();
    Json* at = &root;
    for (int i = 1; i < levels; ++i)
        at = &at->emplace_back(Json::array());
    return root;
}

// The same as objects, {"a": {"a": ...}}, with a string at the bottom.
Json nested_objects(int levels)
{
    // A new key starts as null and becomes an object when the next step indexes it. With 2 levels
    // the result is {"a":{"a":"bottom"}}, which depth_of_objects() counts as 2.
    Json root = Json::object();
    Json* at = &root;
    for (int i = 1; i < levels; ++i)
        at = &(*at)["a"];
    (*at)["a"] = "bottom";
    return root;
}

// The document written with the kind of each number in front of it: i for
// signed, u for unsigned, f for a double, t for a number kept as its text.
std::string with_kinds(const Json& value)
{
    using T = Json::value_t;
    // While out is empty no element has been written, which picks the opening bracket over a comma
    // and, at the end, the short form for an empty list or object.
    std::string out;
    switch (value.type()) {
    case T::number_integer: return "i" + value.dump();
    case T::number_unsigned: return "u" + value.dump();
    case T::number_float: return "f" + value.dump();
    case T::number_text: return "t" + value.dump();
    case T::array:
        for (const Json& element : value)
            out += (out.empty() ? "[" : ",") + with_kinds(element);
        return out.empty() ? "[]" : out + "]";
    case T::object:
        // The key goes through a Json string so that it is quoted and escaped just as dump() would
        // do it.
        for (auto it = value.begin(); it != value.end(); ++it)
            out += (out.empty() ? "{" : ",") + Json(it.key()).dump() + ":" + with_kinds(it.value());
        return out.empty() ? "{}" : out + "}";
    // Null, booleans and strings have one kind each and need no letter in front.
    default: return value.dump();
    }
}

// Walks down in a loop, since a recursive count could itself run out of stack on the deep trees it
// is used for. Reading through a const pointer leaves shared objects shared. It stops at the first
// value that is not an object.
int depth_of_objects(const Json& root)
{
    int depth = 0;
    for (const Json* at = &root; at->is_object(); at = &(*at)["a"])
        ++depth;
    return depth;
}

} // namespace

// Qt Test calls the slot ending in _data first and then runs the slot of the same name once for
// each row, so QFETCH names must match the columns.
class TestJsonValue : public QObject
{
    Q_OBJECT

private slots:
    void numbers_are_written_as_the_json_library_writes_them_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("any bit pattern") << 0;
        QTest::newRow("time stamps in seconds with milliseconds") << 1;
        QTest::newRow("short decimals at any exponent") << 2;
        QTest::newRow("uniform in -1e6..1e6") << 3;
        QTest::newRow("integers of up to 64 bits") << 4;
    }
    void numbers_are_written_as_the_json_library_writes_them()
    {
        QFETCH(int, kind);
        // The seed is fixed for each kind, so a failure comes back with the same values on the
        // next run.
        QRandomGenerator random(20261215u + static_cast<quint32>(kind));
        int checked = 0;
        for (int i = 0; i < 20000; ++i) {
            Json ours;
            nlohmann::json theirs;
            if (kind == 4) {
                // Shifting by 0 to 63 bits spreads the numbers over all lengths; unshifted, nearly
                // all would have close to 19 digits. The shift keeps the sign, so a shift by 63
                // leaves 0 or -1.
                const auto n = static_cast<std::int64_t>(random.generate64()) >> random.bounded(64);
                ours = n;
                theirs = n;
            } else {
                // Kind 1 draws whole milliseconds and divides by 1000, giving at most three
                // decimals. Kind 2 reads texts such as 123e-45, with exponents from -300 to 299,
                // so its results stay finite.
                double x = 0;
                if (kind == 0)
                    x = random_bits(random);
                else if (kind == 1)
                    x = static_cast<double>(1500000000000LL + static_cast<qint64>(random.bounded(400000000.0) * 1000)) / 1000.0;
                else if (kind == 2)
                    x = std::strtod((std::to_string(random.bounded(100000)) + "e" + std::to_string(random.bounded(600) - 300)).c_str(), nullptr);
                else
                    x = random.bounded(2e6) - 1e6;
                ours = x;
                theirs = x;
                // Infinities and NaN have no JSON number and are written as null, so they cannot
                // read back as a double. Their dump is still compared with the library's below.
                if (std::isfinite(x)) {
                    // And it reads back as the very same double.
                    const Json back = Json::parse(ours.dump());
                    // The kind is checked besides the value: a whole double must be written with a
                    // point or an exponent, or it would come back as an integer.
                    QVERIFY2(back.is_number_float() && back.get<double>() == x, ours.dump().c_str());
                }
            }
            QCOMPARE(ours.dump(), theirs.dump());
            ++checked;
        }
        QCOMPARE(checked, 20000);
    }

    void special_numbers_keep_their_text_data()
    {
        QTest::addColumn<std::string>("text");
        // As an integer, -0 would lose its sign.
        QTest::newRow("minus zero") << std::string("-0");
        QTest::newRow("below the smallest double") << std::string("1e-400");
        QTest::newRow("beyond 64 bits") << std::string("123456789012345678901234567890");
        QTest::newRow("negative beyond 64 bits") << std::string("-123456789012345678901234567890");
        QTest::newRow("more digits than a double") << std::string("0.123456789012345678901");
        QTest::newRow("minus zero point zero") << std::string("-0.0");
        QTest::newRow("beyond the largest double") << std::string("1e400");
        QTest::newRow("below the lowest double") << std::string("-1e400");
        QTest::newRow("capital exponent") << std::string("1E+309");
        // A whole number of 401 digits, longer than any double can reach, so only its text can
        // hold it.
        QTest::newRow("400 digits") << "9" + std::string(400, '0');
        // Several numbers in one list, with "1e400" as a string among them: it must stay a string
        // with its quotes, apart from the number of the same text.
        QTest::newRow("beside others") << std::string("1e400,-0,\"1e400\",2.5,-1e999");
    }
    void special_numbers_keep_their_text()
    {
        QFETCH(std::string, text);
        // The text stands inside a list with a 1 after it, so reading must also stop at the right
        // character and go on with what follows.
        const std::string document = R"({"n":[)" + text + R"(,1]})";
        const Json value = Json::parse(document);
        QCOMPARE(value.dump(), document);
        // Indented output gives each element its own line, so the expected text below fits only
        // rows with a single number.
        if (text.find(',') == std::string::npos)
            QCOMPARE(value.dump(1), "{\n \"n\": [\n  " + text + ",\n  1\n ]\n}");
    }

    void values_have_the_kinds_and_sizes_of_json_data()
    {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("type");
        // The last column is what is_number() should answer, which is not the same for every kind
        // that holds a number.
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("number");
        QTest::newRow("null") << std::string("null") << int(Json::value_t::null) << 0 << false;
        // Strings and numbers count as one value, empty or not: repair and
        // the open check rely on it.
        QTest::newRow("empty string") << std::string(R"("")") << int(Json::value_t::string) << 1 << false;
        QTest::newRow("true") << std::string("true") << int(Json::value_t::boolean) << 1 << false;
        QTest::newRow("integer") << std::string("-3") << int(Json::value_t::number_integer) << 1 << true;
        // The largest value of 64 bits without a sign, which a signed integer could not hold.
        QTest::newRow("unsigned") << std::string("18446744073709551615") << int(Json::value_t::number_unsigned) << 1 << true;
        QTest::newRow("float") << std::string("2.5") << int(Json::value_t::number_float) << 1 << true;
        // A number kept as text does not count as a number for is_number(), so code that asks
        // first will not take it for a double.
        QTest::newRow("number text") << std::string("1e-400") << int(Json::value_t::number_text) << 1 << false;
        // Only direct elements count: the inner list is one element, whatever it holds.
        QTest::newRow("list") << std::string("[1,[2]]") << int(Json::value_t::array) << 2 << false;
        QTest::newRow("object") << std::string(R"({"a":1})") << int(Json::value_t::object) << 1 << false;
        QTest::newRow("empty object") << std::string("{}") << int(Json::value_t::object) << 0 << false;
    }
    void values_have_the_kinds_and_sizes_of_json()
    {
        QFETCH(std::string, text);
        QFETCH(int, type);
        QFETCH(int, size);
        QFETCH(bool, number);
        const Json value = Json::parse(text);
        QCOMPARE(int(value.type()), type);
        QCOMPARE(int(value.size()), size);
        // Emptiness follows size() here, so the empty string, with size 1, is not empty.
        QCOMPARE(value.empty(), size == 0);
        QCOMPARE(value.is_number(), number);
        QCOMPARE(value.dump(), text);
        // Iterating agrees with size() for single values too: a string or a number gives one step,
        // null gives none.
        QCOMPARE(int(std::distance(value.begin(), value.end())), size);
    }

    void numbers_compare_by_value_across_kinds()
    {
        // An integer, an unsigned and a double are equal when their values are, but a string never
        // equals a number, even with the same digits.
        QVERIFY(Json(1) == Json(1.0));
        QVERIFY(Json(1u) == Json(1));
        QVERIFY(Json(2.5) != Json(2));
        QVERIFY(Json("1") != Json(1));
        QVERIFY(Json::parse("1e-400") == Json::parse("1e-400"));
        // 1e-400 would round to 0 as a double. Kept as text it must not be taken for zero.
        QVERIFY(Json::parse("1e-400") != Json(0.0));
        const Json made{{"a", 1}, {"b", Json::array({true, nullptr})}};
        QVERIFY(made == Json::parse(R"({"a":1.0,"b":[true,null]})"));
        // The order of members counts in a comparison: the same pairs in another order make a
        // different object.
        QVERIFY(Json::parse(R"({"a":1,"b":2})") != Json::parse(R"({"b":2,"a":1})"));
    }

    void deep_trees_are_freed_without_recursion_data()
    {
        QTest::addColumn<bool>("objects");
        QTest::addColumn<bool>("shared");
        QTest::newRow("lists") << false << false;
        QTest::newRow("objects") << true << false;
        QTest::newRow("objects shared with a copy") << true << true;
    }
    void deep_trees_are_freed_without_recursion()
    {
        QFETCH(bool, objects);
        QFETCH(bool, shared);
        // Far deeper than a stack of recursive frees would survive.
        constexpr int LEVELS = 200000;
        // Declared outside the block so that it outlives deep and can be the last holder of the
        // tree.
        Json kept;
        {
            Json deep = objects ? nested_objects(LEVELS) : nested_lists(LEVELS);
            // With a second holder, the end of the block must only give up one share and free
            // nothing that kept still needs.
            if (shared)
                kept = deep;
        }
        if (shared) {
            // The copy lost nothing when the original went.
            QCOMPARE(depth_of_objects(kept), LEVELS);
            // Now the last holder lets go, so all the levels are freed by an assignment and not by
            // a destructor.
            kept = nullptr;
        }
        // clear() is a third way to free a deep tree, and it leaves a list that can still be used.
        Json list = nested_lists(LEVELS);
        list.clear();
        QVERIFY(list.empty());
    }

    void a_copy_shares_objects_until_one_side_changes_data()
    {
        // The number picks the case in the switch of the test below.
        QTest::addColumn<int>("change");
        QTest::newRow("a member set") << 0;
        QTest::newRow("a member erased") << 1;
        QTest::newRow("an element added to a nested list") << 2;
        QTest::newRow("an object emptied") << 3;
        QTest::newRow("a member changed through an iterator") << 4;
    }
    void a_copy_shares_objects_until_one_side_changes()
    {
        QFETCH(int, change);
        // Every change happens somewhere below "b", so "a" lies on the way to it and "e" beside
        // it.
        Json original = Json::parse(R"({"a":{"b":{"c":[1,2]},"d":"x"},"e":{"f":true}})");
        const std::string before = original.dump();
        Json copy = original;
        // Sharing is checked before the change as well, or the checks for separate storage further
        // down would prove little.
        QVERIFY(same_storage(copy, original));
        QVERIFY(same_storage(copy["a"], original["a"]));
        switch (change) {
        case 0: copy["a"]["b"]["n"] = 5; break;
        case 1: copy["a"]["b"].erase("c"); break;
        case 2: copy["a"]["b"]["c"].push_back(3); break;
        case 3: copy["a"]["b"].clear(); break;
        case 4:
            // The loop variable is a non-const reference, so b has to be the copy's own before the
            // first member is overwritten.
            for (Json& member : copy["a"]["b"])
                member = "replaced";
            break;
        }
        QCOMPARE(original.dump(), before);
        QVERIFY(copy != original);
        // Only the objects on the way down to the change were copied.
        QVERIFY(!same_storage(copy, original));
        QVERIFY(!same_storage(copy["a"], original["a"]));
        QVERIFY(same_storage(copy["e"], original["e"]));
        // The copy has made its own "a" by now, so the one in the original is left with a single
        // holder.
        QVERIFY(original["a"].get_ptr<const Json::object_t*>()->unshared());
    }

    void braces_make_objects_of_pairs_and_lists_of_anything_else()
    {
        // Every element is a list of two whose first is a string, which makes the braces an
        // object.
        QCOMPARE(Json({{"k", 1}, {"j", "v"}}).dump(), std::string(R"({"k":1,"j":"v"})"));
        // A single element that is not such a pair is enough to make a list.
        QCOMPARE(Json({1, "a", nullptr}).dump(), std::string(R"([1,"a",null])"));
        // Json::array() keeps a list even when its element looks like a pair; plain braces could
        // read ["k",1] as a member.
        QCOMPARE(Json::array({Json::array({"k", 1})}).dump(), std::string(R"([["k",1]])"));
        QCOMPARE(Json::object({{"k", Json::array({1})}}).dump(), std::string(R"({"k":[1]})"));
    }

    // Texts that a reader may take differently from another: the document
    // read, or for a refused text the reason nlohmann's parser gives, are
    // the same whichever reader takes the text first.
    void every_text_reads_as_nlohmann_reads_it_data()
    {
        QTest::addColumn<std::string>("text");
        // The document as written back, each number with its kind in front
        // (see with_kinds); empty when the text is refused.
        QTest::addColumn<std::string>("read");
        using namespace std::string_literals;
        // The two halves make one character: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, written
        // back as four bytes of UTF-8.
        QTest::newRow("pair of surrogates") << R"(["\uD83D\uDE00"])"s << "[\"\xF0\x9F\x98\x80\"]"s;
        QTest::newRow("lone low surrogate") << R"(["\uDC00"])"s << ""s;
        QTest::newRow("lone high surrogate") << R"(["\uD800"])"s << ""s;
        QTest::newRow("high surrogate then a letter") << R"(["\uD800\u0041"])"s << ""s;
        // The first backslash escapes the second, so uDC00 is plain text and no surrogate is
        // involved.
        QTest::newRow("escaped backslash before u") << R"(["\\uDC00"])"s << R"(["\\uDC00"])"s;
        // Escapes are not kept as they were written: the accented letter comes back as UTF-8 and
        // the slash bare, while tab and NUL must stay escaped.
        QTest::newRow("escapes") << R"(["\u00e9\/\t\u0000"])"s << "[\"\xC3\xA9/\\t\\u0000\"]"s;
        QTest::newRow("unknown escape") << R"(["\x"])"s << ""s;
        // A NUL outside a string ends the text, so the x after it is not read. The s suffix
        // matters here: without it the literal itself would be cut at the NUL.
        QTest::newRow("NUL after the document") << "{}\0x"s << "{}"s;
        QTest::newRow("NUL in a string") << "[\"a\0b\"]"s << ""s;
        QTest::newRow("control character in a string") << "[\"a\x01\"]"s << ""s;
        // C0 AF spells a slash in two bytes where one is enough, which UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << "[\"\xC0\xAF\"]"s << ""s;
        QTest::newRow("surrogate in UTF-8") << "[\"\xED\xA0\x80\"]"s << ""s;
        // These bytes would be U+110000, one past the last code point.
        QTest::newRow("beyond U+10FFFF") << "[\"\xF4\x90\x80\x80\"]"s << ""s;
        QTest::newRow("cut UTF-8") << "[\"\xE2\x82\"]"s << ""s;
        // U+FFFF, U+FFFE and U+10FFFF are valid code points although no characters are assigned to
        // them, so they pass unchanged.
        QTest::newRow("noncharacters") << "[\"\xEF\xBF\xBF\xEF\xBF\xBE\xF4\x8F\xBF\xBF\"]"s << "[\"\xEF\xBF\xBF\xEF\xBF\xBE\xF4\x8F\xBF\xBF\"]"s;
        QTest::newRow("UTF-8 in a key") << "{\"\xC3\xA9\":1,\"\xC3\":2}"s << ""s;
        QTest::newRow("UTF-8 outside a string") << "[\xC3\xA9]"s << ""s;
        QTest::newRow("four-byte UTF-8") << "[\"\xF0\x9F\x8E\xAC\"]"s << "[\"\xF0\x9F\x8E\xAC\"]"s;
        // A byte order mark at the start is skipped and does not come back in the output.
        QTest::newRow("byte order mark") << "\xEF\xBB\xBF{\"a\":1}"s << R"({"a":u1})"s;
        QTest::newRow("trailing text") << "{} x"s << ""s;
        QTest::newRow("trailing space") << "{} \n\t\r"s << "{}"s;
        QTest::newRow("empty") << ""s << ""s;
        QTest::newRow("space only") << "  "s << ""s;
        QTest::newRow("a string alone") << R"("s")"s << R"("s")"s;
        QTest::newRow("a number alone") << "5"s << "u5"s;
        QTest::newRow("leading zero") << "[01]"s << ""s;
        QTest::newRow("point without digits") << "[1.]"s << ""s;
        QTest::newRow("point first") << "[.5]"s << ""s;
        QTest::newRow("minus alone") << "[-]"s << ""s;
        QTest::newRow("exponent without digits") << "[1e]"s << ""s;
        QTest::newRow("plus sign") << "[+1]"s << ""s;
        // A point or an exponent makes a double, even for 0e0. 4e-320 is still a subnormal double,
        // but 2e-324 is less than half the smallest one and would round to zero, so it stays text.
        QTest::newRow("exponents") << "[1e+5,-1.5E-3,4e-320,2e-324,0.1,0e0,-0e0]"s
                                   << "[f100000.0,f-0.0015,f4e-320,t2e-324,f0.1,f0.0,f-0.0]"s;
        // The first two are the last values that fit, 2^64 - 1 and -2^63. The next two are one
        // step further and are kept as text.
        QTest::newRow("64-bit limits") << "[18446744073709551615,-9223372036854775808,18446744073709551616,-9223372036854775809]"s
                                       << "[u18446744073709551615,i-9223372036854775808,t18446744073709551616,t-9223372036854775809]"s;
        // An integer without a minus is unsigned and one with a minus is signed, except -0, which
        // is text.
        QTest::newRow("kinds of integer") << "[0,-0,7,-7]"s << "[u0,t-0,u7,i-7]"s;
        QTest::newRow("literals") << "[true,false,null]"s << "[true,false,null]"s;
        QTest::newRow("cut literal") << "[tru]"s << ""s;
        QTest::newRow("NaN") << "[NaN]"s << ""s;
        QTest::newRow("Infinity") << "[Infinity]"s << ""s;
        QTest::newRow("comment") << "/* c */ {}"s << ""s;
        QTest::newRow("trailing comma") << "[1,]"s << ""s;
        QTest::newRow("single quotes") << "['a']"s << ""s;
        QTest::newRow("key without quotes") << "{a:1}"s << ""s;
        // The later value wins but stands at the first place of its key. The b inside c is doubled
        // on its own and has nothing to do with the outer b.
        QTest::newRow("key given twice") << R"({"a":1,"b":2,"a":3,"c":{"b":[],"b":{}}})"s
                                         << R"({"a":u3,"b":u2,"c":{"b":{}}})"s;
    }
    void every_text_reads_as_nlohmann_reads_it()
    {
        QFETCH(std::string, text);
        QFETCH(std::string, read);
        std::string theirs;
        // The keys given twice, in the order the library's own parser meets them.
        std::vector<std::string> twice;
        {
            // One set of keys for each object still open, the innermost last, so equal keys in
            // different objects do not count as doubled. For the last row this gives "a" and then
            // "b".
            std::vector<std::set<std::string>> open;
            const auto note = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
                using E = nlohmann::json::parse_event_t;
                if (event == E::object_start)
                    open.emplace_back();
                else if (event == E::object_end)
                    open.pop_back();
                else if (event == E::key && !open.back().insert(parsed.get<std::string>()).second)
                    twice.push_back(parsed.get<std::string>());
                // Returning true keeps every value, so the callback only listens and does not
                // change what the library reads.
                return true;
            };
            try {
                const nlohmann::json value = nlohmann::json::parse(text, note);
                Q_UNUSED(value);
            } catch (const nlohmann::json::exception& error) {
                theirs = error.what();
                // Cuts the library's prefix, such as "[json.exception.parse_error.101] ", because
                // JsonParseError carries the reason without it.
                theirs.erase(0, theirs.find("] ") + 2);
            }
        }
        try {
            std::vector<std::string> doubled;
            const Json value = Json::parse(text, &doubled);
            // A text that should have been refused has an empty expectation, and with_kinds()
            // never returns an empty string, so reading it by mistake fails here.
            QCOMPARE(with_kinds(value), read);
            QCOMPARE(doubled, twice);
        } catch (const JsonParseError& error) {
            // A refusal is right only for rows with no expected document, and then its wording
            // must match the library's to the letter.
            QVERIFY2(read.empty(), error.what());
            QCOMPARE(std::string(error.what()), theirs);
        }
    }

    void parse_errors_name_the_reason()
    {
        try {
            (void)Json::parse(std::string("{\"a\": [1, }"));
            QFAIL("a broken text was read");
        } catch (const JsonParseError& error) {
            const std::string what = error.what();
            // rfind with position 0 looks only at the start of the text, so this asks whether the
            // message begins with the library's prefix.
            QVERIFY2(what.rfind("[json.exception", 0) == std::string::npos, error.what());
            QVERIFY2(what.find("syntax error") != std::string::npos, error.what());
        }
        // One level more than allowed is refused with the usual parse error, while exactly
        // MAX_NESTING levels are read and written back whole. The pair pins the limit from both
        // sides.
        const std::string deep = std::string(MAX_NESTING + 1, '[') + std::string(MAX_NESTING + 1, ']');
        QVERIFY_THROWS_EXCEPTION(JsonParseError, (void)Json::parse(deep));
        const std::string deepest = std::string(MAX_NESTING, '[') + std::string(MAX_NESTING, ']');
        QCOMPARE(Json::parse(deepest).dump(), deepest);
    }
};

// This file brings its own main function, so it is built as a test program of its own.
QTEST_GUILESS_MAIN(TestJsonValue)
#include "test_json_value.moc"
