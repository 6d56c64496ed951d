#include "htmlwidget/core/HTMLParse.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <string>
#include <utility>

namespace {

// One line per list: "text" for a run, [n:start] for a start mark,
// [/n:end] for an end mark, [comment] for a comment.
std::string Dump(const mark_up* m) {
    std::string out;
    for (; m; m = m->next()) {
        if (!out.empty()) out += ' ';
        if (m->type == MarkText)
            out += '"' + std::string(m->text()) + '"';
        else if (m->type == MarkComment)
            out += "[comment]";
        else if (m->end_tag_flag)
            out += "[/" + std::to_string(m->type) + ":" + m->end() + "]";
        else
            out += "[" + std::to_string(m->type) + ":" + m->start() + "]";
    }
    return out;
}

// The dump copies the characters out of the list before the list is freed, so the returned string
// doesn't depend on the parser's memory.
std::string Parse(const char* text) {
    mark_up* list = HTMLParseMarkup(nullptr, text);
    std::string out = Dump(list);
    FreeMarkList(list);
    return out;
}

// The name becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits or underscores.
struct ParseCase {
    const char* name;
    const char* html;
    const char* marks;
};

// Raw strings let the expected marks contain quotes and real newlines. In PreDropsOneNewline the
// input has two newlines after the mark and one survives, so the expected text continues at column
// zero on the next line; indenting it would add blanks to the expected value. Names outside the
// parser's table, such as blink, are listed with type -1 and not dropped.
const ParseCase ParseCases[] = {
    {"TextAndMarks", "Hello <B>bold</b> world", R"("Hello " [26:B] "bold" [/26:/b] " world")"},
    {"LessThanBlankIsText", "a < b <i>c", R"("a < b " [27:i] "c")"},
    // A "<" with no ">" after it does not end the document: the rest is text.
    {"UnendedMarkIsText", "one <b>two</b> three <four five",
     R"("one " [26:b] "two" [/26:/b] " three <four five")"},
    {"UnendedMarkAfterMarkIsText", "<p>x<a href=y", R"([9:p] "x<a href=y")"},
    // A ">" inside a quoted value does not end the mark.
    {"QuotedGreaterThan", R"(<a href="a>b">link</a>)", R"([8:a href="a>b"] "link" [/8:/a])"},
    {"QuotedAfterBlanks", R"(<img alt = "x > y" src=i>)", R"([24:img alt = "x > y" src=i])"},
    {"UnclosedQuoteEndsAtFirstGreater", R"(<a href="x>y)", R"([8:a href="x] "y")"},
    {"UnknownAndSelfClosingNames", "<br/><!DOCTYPE html><blink>", "[-1:br/] [-1:!DOCTYPE html] [-1:blink]"},
    {"Comments", "a<!-- x -- y -->b<!---->c<!-->d", R"("a" [comment] "b" [comment] "c" [comment] "d")"},
    {"CommentEndWithBlanksAndDashes", "<!-- z --  -\n->e", R"([comment] "e")"},
    {"UnendedCommentIsAMark", "<!-- x > y", R"([-1:!-- x ] " y")"},
    {"PreDropsOneNewline", "<pre>\n\nx</pre>", R"([18:pre] "
x" [/18:/pre])"},
    {"PreRunOfOneCharacter", "<PRE>\nx</PRE>", R"([18:PRE] "x" [/18:/PRE])"},
    {"XmpKeepsMarksAsText", "<xmp><b>&lt;</b></xmp>after", R"([11:xmp] "<b><</b>" [/11:/xmp] "after")"},
    {"XmpEndsAtListingEnd", "<xmp>a</listing>b", R"([11:xmp] "a" [/20:/listing] "b")"},
    {"PlaintextTakesTheRestRaw", "<plaintext>\n<b>&amp;</b>", R"([19:plaintext] "<b>&amp;</b>")"},
    {"EntitiesInMarks", R"(<a href="x&amp;y">)", R"([8:a href="x&y"])"},
    {"EmptyText", "", ""},
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, GivesTheMarkUpList) { EXPECT_EQ(Parse(GetParam().html), GetParam().marks); }

// Each row runs as a test of its own, so a failure is reported under the row's name and the other
// rows still run.
INSTANTIATE_TEST_SUITE_P(Documents, ParseTable, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records too large for a block lie in blocks of their own: first, last, or
// several in a row, they keep their places in the list.
TEST(Parse, LargeRecordsKeepTheirPlaces) {
    const std::string big(100000, 'x');
    const std::string run = '"' + big + '"';
    const struct {
        std::string html, marks;
    } cases[] = {
        {big + "<b>y", run + " [26:b] \"y\""},
        {"<b>" + big, "[26:b] " + run},
        {"<b>" + big + "<i " + big + ">" + big + "</b>",
         "[26:b] " + run + " [27:i " + big + "] " + run + " [/26:/b]"},
        {"a<!---->" + big + "<!---->b", "\"a\" [comment] " + run + " [comment] \"b\""},
    };
    for (const auto& c : cases) EXPECT_EQ(Parse(c.html.c_str()), c.marks);
}

// A record keeps one string: it is read under the name of the record's kind
// alone, and the other two names give null, for unknown marks and comments too.
TEST(Parse, ARecordAnswersOnlyUnderTheNameOfItsKind) {
    enum Name { Start, Text, End, None };
    const std::pair<Name, const char*> wanted[] = {
        {Text, "a"},      {Start, "b x=1"}, {None, nullptr}, {End, "/b"},
        {Start, "blink"}, {End, "/blink"},  {Text, "&"},
    };
    mark_up* list = HTMLParseMarkup(nullptr, "a<b x=1><!-- c --></b><blink></blink>&amp;");
    const auto shown = [](const char* s) { return std::string(s ? s : "(null)"); };
    const mark_up* m = list;
    for (const auto& [name, string] : wanted) {
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(shown(m->start()), shown(name == Start ? string : nullptr));
        EXPECT_EQ(shown(m->text()), shown(name == Text ? string : nullptr));
        EXPECT_EQ(shown(m->end()), shown(name == End ? string : nullptr));
        m = m->next();
    }
    EXPECT_EQ(m, nullptr);
    FreeMarkList(list);
}

// The pointer itself is compared, because Dump prints nothing for a null list and couldn't tell it
// from other empty output.
TEST(Parse, NullTextGivesNoList) { EXPECT_EQ(HTMLParseMarkup(nullptr, nullptr), nullptr); }

// Large lists: thousands of records over many blocks, a text run larger than
// any block, lists alive side by side and one parsed in place of another all
// keep every record as it was read.
TEST(Parse, LargeListsKeepEveryRecord) {
    // Input and expected dump are built side by side, so every piece added to html needs its
    // counterpart in marks.
    std::string html = "<title>Many</title>";
    std::string marks = "[1:title] \"Many\" [/1:/title]";
    for (int i = 0; i < 20000; ++i) {
        const std::string word = "word" + std::to_string(i);
        html += "<B class=" + word + ">" + word + "</b> &amp; ";
        marks += " [26:B class=" + word + "] \"" + word + "\" [/26:/b] \" & \"";
        if (i == 10000) {
            html += std::string(700000, 'x') + "&lt;";
            // The long run joins the text that follows the closing mark, since no mark stands
            // between them. Inserting one character before the end puts it inside the closing
            // quote, so " & " grows to " & xxx...<" as one record.
            marks.insert(marks.size() - 1, std::string(700000, 'x') + "<");
        }
    }
    mark_up* first = HTMLParseMarkup(nullptr, html.c_str());
    mark_up* second = HTMLParseMarkup(nullptr, html.c_str());
    EXPECT_EQ(Dump(first), marks);
    EXPECT_EQ(Dump(second), marks);
    // The old list is handed over as the first argument and only the returned pointer is used from
    // here on. The old one must not be freed or read again.
    second = HTMLParseMarkup(second, "<p>small");
    EXPECT_EQ(Dump(second), "[9:p] \"small\"");
    FreeMarkList(first);
    // The reparse follows the release of the other list, so the records are also checked when
    // memory has just been given back.
    second = HTMLParseMarkup(second, html.c_str());
    EXPECT_EQ(Dump(second), marks);
    FreeMarkList(second);

    const std::string one_run(1 << 20, 'y');
    EXPECT_EQ(Parse(one_run.c_str()), '"' + one_run + '"');
}

TEST(Parse, TextIsLeftUnchanged) {
    char text[] = "<b>x</b> &amp; <i y=\"z\">";
    const std::string before = text;
    // The inner call's list is passed to the outer call as the one to replace, so a single free
    // covers both parses. The text holds an entity and a quoted value, which the parser must
    // decode in its own copy and not in the caller's array.
    FreeMarkList(HTMLParseMarkup(HTMLParseMarkup(nullptr, text), text));
    EXPECT_EQ(before, text);
}

struct EntityCase {
    const char* in;
    const char* out;
};

// A known name is matched as a prefix. With a ";" further on, everything up to it is consumed, so
// "&ltx; y" gives "< y"; without one only the name goes, so "&ltx" gives "<x". Case counts: "&LT;"
// is an entity, "&Lt;" is not. Numbers from 1 to 255 become one byte, and leading zeros don't make
// a number too long.
const EntityCase EntityCases[] = {
    {"&amp;", "&"},
    {"&lt;&gt;&quot;", "<>\""},
    {"&LT;", "<"},
    {"&Lt;", "&Lt;"},
    {"&ltx; y", "< y"},
    {"&ltx", "<x"},
    {"a &amp b", "a & b"},
    {"&#65;", "A"},
    {"&#65", "A"},
    {"&#233;", "\xe9"},
    {"&eacute;&Eacute;&yuml;", "\xe9\xc9\xff"},
    {"&szlig;&THORN;", "\xdf\xde"},
    // Numbers are bounded: out of range, zero, signed, hexadecimal and
    // overlong ones stay as written.
    {"&#321;", "&#321;"},
    {"&#256;", "&#256;"},
    {"&#0;", "&#0;"},
    {"&#-65;", "&#-65;"},
    {"&#+65;", "&#+65;"},
    {"&#x41;", "&#x41;"},
    {"&#99999999999999999999999;", "&#99999999999999999999999;"},
    {"&#000000000000000000065;", "A"},
    {"&unknown; &", "&unknown; &"},
    {"&&amp;", "&&"},
};

TEST(DecodeEntities, Table) {
    for (const EntityCase& c : EntityCases) {
        std::string buffer = c.in;
        DecodeEntities(buffer.data());
        // Decoding shortens the text but can't change the std::string's size, so the comparison
        // must stop at the terminator. For "&amp;" the buffer still has size 5 though its text is
        // just "&".
        EXPECT_STREQ(buffer.c_str(), c.out) << "input " << c.in;
    }
}

// Every entity of the table, ended by ";", by a blank and by the end of the
// text; the name with its first letter in the other case is the entity of that
// name when the table has one, else it stays as written.
TEST(DecodeEntities, EveryEntityOfTheTable) {
    const std::pair<const char*, int> entities[] = {
        {"lt", '<'},     {"LT", '<'},     {"gt", '>'},     {"GT", '>'},     {"amp", '&'},    {"AMP", '&'},
        {"quot", '"'},   {"QUOT", '"'},   {"Agrave", 192}, {"Aacute", 193}, {"Acirc", 194},  {"Atilde", 195},
        {"Auml", 196},   {"Aring", 197},  {"AElig", 198},  {"Ccedil", 199}, {"Egrave", 200}, {"Eacute", 201},
        {"Ecirc", 202},  {"Euml", 203},   {"Igrave", 204}, {"Iacute", 205}, {"Icirc", 206},  {"Iuml", 207},
        {"ETH", 208},    {"Ntilde", 209}, {"Ograve", 210}, {"Oacute", 211}, {"Ocirc", 212},  {"Otilde", 213},
        {"Ouml", 214},   {"Oslash", 216}, {"Ugrave", 217}, {"Uacute", 218}, {"Ucirc", 219},  {"Uuml", 220},
        {"Yacute", 221}, {"THORN", 222},  {"szlig", 223},  {"agrave", 224}, {"aacute", 225}, {"acirc", 226},
        {"atilde", 227}, {"auml", 228},   {"aring", 229},  {"aelig", 230},  {"ccedil", 231}, {"egrave", 232},
        {"eacute", 233}, {"ecirc", 234},  {"euml", 235},   {"igrave", 236}, {"iacute", 237}, {"icirc", 238},
        {"iuml", 239},   {"eth", 240},    {"ntilde", 241}, {"ograve", 242}, {"oacute", 243}, {"ocirc", 244},
        {"otilde", 245}, {"ouml", 246},   {"oslash", 248}, {"ugrave", 249}, {"uacute", 250}, {"ucirc", 251},
        {"uuml", 252},   {"yacute", 253}, {"thorn", 254},  {"yuml", 255},
    };
    for (const auto& [name, code] : entities) {
        const std::string ch(1, static_cast<char>(code));
        std::string other = name;
        other[0] =
            static_cast<char>(std::islower(static_cast<unsigned char>(other[0])) ? std::toupper(other[0])
                                                                                 : std::tolower(other[0]));
        // Staying as written is the default, replaced only if the changed name is itself in the
        // table. So "eacute" becomes "Eacute" and expects byte 201, while "lt" becomes "Lt" and
        // expects "x&Lt;".
        std::string other_decoded = "x&" + other + ";";
        for (const auto& [n, c] : entities)
            if (other == n) other_decoded = "x" + std::string(1, static_cast<char>(c));
        // The ";" is consumed with the entity but a blank that ends it is kept, hence the extra
        // space in the second expected value.
        const std::pair<std::string, std::string> cases[] = {
            {std::string("x&") + name + ";y", "x" + ch + "y"},
            {std::string("x&") + name + " y", "x" + ch + " y"},
            {std::string("x&") + name, "x" + ch},
            {"x&" + other + ";", other_decoded},
        };
        for (const auto& [in, out] : cases) {
            std::string buffer = in;
            DecodeEntities(buffer.data());
            EXPECT_STREQ(buffer.c_str(), out.c_str()) << in;
        }
    }
}

struct AttributeCase {
    const char* mark;
    const char* name;
    const char* attribute;
    const char* value;  // null: absent
};

// Marks are given without their angle brackets. An attribute that is present without a value gives
// an empty string, distinct from null for an absent one. Double quotes hold blanks together and an
// unclosed one takes the rest, while a single quote is an ordinary character, so 'a b' gives 'a
// with its quote.
const AttributeCase AttributeCases[] = {
    {"a href=x.html name=n", "a", "HREF", "x.html"},
    {"a HREF=\"two words\"", "a", "href", "two words"},
    {"a href = \"spaced\"", "a", "href", "spaced"},
    {"a href=\"unclosed", "a", "href", "unclosed"},
    {"a name=x", "a", "href", nullptr},
    {"dl compact", "dl", "compact", ""},
    {"dl compact x=1", "dl", "compact", "1"},
    {"a href=", "a", "href", ""},
    {"option selected value=v", "option", "value", "v"},
    {"img src='a b'", "img", "src", "'a"},
    {"a", "a", "href", nullptr},
};

TEST(MarkAttributeValue, Table) {
    for (const AttributeCase& c : AttributeCases) {
        char* value = MarkAttributeValue(c.mark, c.name, c.attribute);
        if (c.value)
            EXPECT_STREQ(value, c.value) << c.mark;
        else
            EXPECT_EQ(value, nullptr) << c.mark;
        // The returned string belongs to the caller and is released with free; a null result is
        // harmless there.
        std::free(value);
    }
    EXPECT_EQ(MarkAttributeValue(nullptr, "a", "href"), nullptr);
}

// Every name of the table gives its number in any case, with attributes after
// it; names cut short, run on or one letter off give the number of the name
// they then are, or -1.
TEST(MarkTypeOfName, EveryNameOfTheTable) {
    // The position in the array is the type number, so the null entries at 0 and 53 must stay to
    // keep later names in place: b is 26 and body is 56.
    const char* const names[] = {
        nullptr,  "title",     "h1",      "h2",      "h3",   "h4",   "h5",     "h6",     "a",
        "p",      "address",   "xmp",     "ul",      "ol",   "li",   "dl",     "dt",     "dd",
        "pre",    "plaintext", "listing", "isindex", "menu", "dir",  "img",    "tt",     "b",
        "i",      "em",        "strong",  "code",    "samp", "kbd",  "var",    "cite",   "blockquote",
        "strike", "input",     "form",    "hr",      "br",   "base", "select", "option", "textarea",
        "table",  "caption",   "th",      "tr",      "td",   "sup",  "sub",    "fig",    nullptr,
        "head",   "u",         "body",
    };
    // Works out the expected number for an altered name, because a variant can be a real name too:
    // "br" cut short is "b", 26, and "h2" with its last bit flipped is "h3", 4. A one-letter name
    // cut short is empty and expects -1.
    const auto table_type = [&](const std::string& name) {
        for (int type = 1; type < static_cast<int>(std::size(names)); ++type)
            if (names[type] && name == names[type]) return type;
        return -1;
    };
    for (int type = 1; type < static_cast<int>(std::size(names)); ++type) {
        if (!names[type]) continue;
        const std::string name = names[type];
        EXPECT_EQ(MarkTypeOfName(name.c_str()), type) << name;
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The tab shows that blanks other than a space also end the name.
        EXPECT_EQ(MarkTypeOfName((upper + "\tx=1").c_str()), type) << upper;
        const std::string variants[] = {name + "s", name.substr(0, name.size() - 1),
                                        name.substr(0, name.size() - 1) + static_cast<char>(name.back() ^ 1)};
        for (const std::string& v : variants) EXPECT_EQ(MarkTypeOfName(v.c_str()), table_type(v)) << v;
    }
    // Leading blanks aren't skipped, and a byte beyond ASCII counts as part of the name instead of
    // ending it.
    EXPECT_EQ(MarkTypeOfName(" b"), -1);
    EXPECT_EQ(MarkTypeOfName("blockquotes"), -1);
    EXPECT_EQ(MarkTypeOfName("b\xe2"), -1);
}

TEST(MarkTypeOfName, ComparesCaseless) {
    EXPECT_EQ(MarkTypeOfName("B"), 26);
    EXPECT_EQ(MarkTypeOfName("b"), 26);
    EXPECT_EQ(MarkTypeOfName("BlockQuote x=y"), 35);
    EXPECT_EQ(MarkTypeOfName("body"), 56);
    EXPECT_EQ(MarkTypeOfName("bodyx"), -1);
    // A null name gives 0, which differs from the -1 of an unknown name.
    EXPECT_EQ(MarkTypeOfName(nullptr), 0);
}

TEST(Strings, CaselessComparisonsAndSqueezing) {
    EXPECT_EQ(NoCaseEqual("Hello", "hELLO"), 1);
    EXPECT_EQ(NoCaseEqual("Hello", "Hell"), 0);
    EXPECT_EQ(NoCaseEqual(nullptr, "x"), 0);
    EXPECT_EQ(NoCaseEqualPrefix("TOPx", "top", 3), 1);
    // Both strings end before the count is reached, which counts as equal; in the next case only
    // one ends, which doesn't.
    EXPECT_EQ(NoCaseEqualPrefix("ab", "ab", 5), 1);
    EXPECT_EQ(NoCaseEqualPrefix("a", "ab", 2), 0);
    // An array is needed because squeezing writes into it. Blanks at both ends vanish and each
    // inner run, newlines included, becomes one space.
    char text[] = " \t one  two\n\nthree  ";
    SqueezeBlanks(text);
    EXPECT_STREQ(text, "one two three");
}

}  // namespace

namespace {

// The records of the list of `html`, and whether the last one says the parse
// stopped at the bound (and at which count).
struct Parsed {
    long records = 0;
    std::string last;  // the last record's text, or ""
    bool stopped() const { return last.find("stopped formatting this document here") != std::string::npos; }
};

Parsed ParseAndCount(const std::string& html) {
    mark_up* list = HTMLParseMarkup(nullptr, html.c_str());
    Parsed parsed;
    for (const mark_up* m = list; m; m = m->next(), ++parsed.records)
        parsed.last = m->type == MarkText ? m->text() : "";
    FreeMarkList(list);
    return parsed;
}

// `piece` over and over, to at least `bytes` bytes.
std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string out;
    out.reserve(bytes + piece.size());
    while (out.size() < bytes) out += piece;
    return out;
}

// Puts the bound's settings back as they were.
struct SavedMarkupBound {
    long limit = HTMLMarkupLimit;
    long bytes_per_record = HTMLMarkupBytesPerRecord;
    ~SavedMarkupBound() {
        HTMLMarkupLimit = limit;
        HTMLMarkupBytesPerRecord = bytes_per_record;
    }
};

// A document of nothing but marks makes no more records than the bound allows:
// a count, or one record for so many bytes of text when that is more; the last
// record says where formatting stopped and at what count.
TEST(HTMLParse, AParseStopsAtTheMarkupBoundAndSaysSo) {
    const SavedMarkupBound saved;
    const std::string bold = Repeated("<b>x", 20000);  // 10,000 records in 20,000 bytes
    const struct {
        long limit, bytes_per_record, bound;  // bound 0: none
        bool whole;
    } cases[] = {
        {100, 0, 100, false},    // the count alone
        {100, 5, 4000, false},   // one record for every 5 bytes, over the count
        {5000, 5, 5000, false},  // the count, over one for every 5 bytes
        {100, 1, 20000, true},   // one record for every byte: all fit
        {0, 5, 0, true},         // no limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.limit) + " records, one per " + std::to_string(c.bytes_per_record) +
                     " bytes");
        HTMLMarkupLimit = c.limit;
        HTMLMarkupBytesPerRecord = c.bytes_per_record;
        EXPECT_EQ(HTMLMarkupLimitFor(bold.size()), c.bound);
        const Parsed parsed = ParseAndCount(bold);
        if (c.whole) {
            EXPECT_EQ(parsed.records, 10000);
            EXPECT_FALSE(parsed.stopped());
            continue;
        }
        EXPECT_GE(parsed.records, c.bound - 1);
        EXPECT_LE(parsed.records, c.bound + 1);
        EXPECT_TRUE(parsed.stopped()) << parsed.last;
        EXPECT_NE(parsed.last.find("more than " + std::to_string(c.bound) + " mark-up records"),
                  std::string::npos)
            << parsed.last;
    }
}

// An ordinary page of 50 MB, with a record for every 8 bytes as a page of
// words, anchors and emphasis has (6.5 million records), is read whole under
// the default bound.
TEST(HTMLParse, AnOrdinaryFiftyMegabytePageIsReadWhole) {
    const std::string paragraph =
        "<P>the lazy fox <A HREF=\"doc12_3.html\">jumps</A> over the <B>brown</B> dog; "
        "lorem <I>ipsum</I> &amp; dolor\n";  // 14 records in 107 bytes
    const std::string section =
        "<H2>Section</H2>\n" + Repeated(paragraph, 4000) + "<PRE>\n  fox 12 dog\n</PRE>\n";
    const std::string page = "<HTML><BODY>\n" + Repeated(section, 50000000) + "</BODY></HTML>\n";
    const Parsed parsed = ParseAndCount(page);
    EXPECT_GT(parsed.records, 5000000);
    EXPECT_FALSE(parsed.stopped()) << parsed.last;
    EXPECT_EQ(parsed.last, "\n");
}

// A page denser in marks than one record for every 5 bytes, but of fewer than
// a million records, such as a list of 100,000 short links, is read whole.
TEST(HTMLParse, ADensePageOfFewerThanAMillionRecordsIsReadWhole) {
    std::string links = "<p>";
    for (int i = 0; i < 100000; ++i) links += "<a href=\"l" + std::to_string(i) + "\">w</a> ";
    const Parsed parsed = ParseAndCount(links);
    EXPECT_EQ(parsed.records, 1 + 4 * 100000);
    EXPECT_FALSE(parsed.stopped()) << parsed.last;
}

// Texts of little but marks, the shapes the bound is there for, stay bounded
// under the default: one record for every 5 bytes of text, however they are
// made up.
TEST(HTMLParse, TextsOfLittleButMarksStayBounded) {
    const struct {
        const char* piece;
        std::size_t bytes;
    } shapes[] = {
        {"<b>", 20 << 20}, {"<b>x", 8 << 20},   {"</b>", 8 << 20},
        {"<P>", 8 << 20},  {"<br>\n", 8 << 20}, {"<!>", 8 << 20},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.piece);
        const std::string text = Repeated(shape.piece, shape.bytes);
        const Parsed parsed = ParseAndCount(text);
        EXPECT_LE(parsed.records, static_cast<long>(text.size() / 5) + 1);
        EXPECT_TRUE(parsed.stopped()) << parsed.last;
    }
}

}  // namespace
