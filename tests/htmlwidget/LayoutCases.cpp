#include "LayoutCases.h"

// Positions for the fonts of TestFontSpecs: body text 6 wide with ascent 11 and
// descent 2 (line height 13), fixed text 7 wide, headings of level 1 10 wide
// with ascent 16 and descent 4; margins of 20.
const LayoutCase LayoutCases[] = {
    {"OneWord", "Hello", 400, 53,
     "text L1 (20,20+0) body \"Hello\"\n"
     "end L1 (50,20) h13\n"},
    {"TwoWords", "Hello world", 400, 53,
     "text L1 (20,20+0) body \"Hello world\"\n"
     "end L1 (86,20) h13\n"},
    {"Wrapping", "aaaa bbbb cccc", 100, 66,
     "text L1 (20,20+0) body \"aaaa bbbb\"\n"
     "end L1 (74,20) h13\n"
     "text L2 (20,33+0) body \"cccc\"\n"
     "end L2 (44,33) h13\n"},
    {"LongWordOverflows", "abcdefghijklmnopqrstuvwxyz next", 100, 66,
     "text L1 (20,20+0) body \"abcdefghijklmnopqrstuvwxyz\"\n"
     "end L1 (176,20) h13\n"
     "text L2 (20,33+0) body \"next\"\n"
     "end L2 (44,33) h13\n"},
    {"PunctuationStaysAfterAnchor", "see <a href=x>this</a>, then", 88, 66,
     "text L1 (20,20+0) body \"see \"\n"
     "text L1 (44,20+0) body \"this\" href=x\n"
     "text L1 (68,20+0) body \",\"\n"
     "end L1 (74,20) h13\n"
     "text L2 (20,33+0) body \"then\"\n"
     "end L2 (44,33) h13\n"},
    {"MarksJoinWithoutBlank", "ab<b>cd</b> ef", 400, 53,
     "text L1 (20,20+0) body \"ab\"\n"
     "text L1 (32,20+0) bold \"cd\"\n"
     "text L1 (44,20+0) body \" ef\"\n"
     "end L1 (62,20) h13\n"},
    {"HeadingsAndParagraphs", "<h1>Title</h1><p>Text<p>More", 400, 108,
     "text L1 (20,20+0) h1 \"Title\"\n"
     "end L1 (70,20) h20\n"
     "end L2 (20,40) h11\n"
     "text L3 (20,51+0) body \"Text\"\n"
     "end L3 (44,51) h13\n"
     "end L4 (20,64) h11\n"
     "text L5 (20,75+0) body \"More\"\n"
     "end L5 (44,75) h13\n"},
    {"UnorderedList", "<ul><li>one<li>two</ul>after", 400, 90,
     "bullet L1 (38,20+0) level1\n"
     "text L1 (38,20+0) body \"one\"\n"
     "end L1 (56,20) h13\n"
     "bullet L2 (38,33+0) level1\n"
     "text L2 (38,33+0) body \"two\"\n"
     "end L2 (56,33) h13\n"
     "end L3 (38,46) h11\n"
     "text L4 (20,57+0) body \"after\"\n"
     "end L4 (50,57) h13\n"},
    {"NestedList", "<ul><li>a<ul><li>b</ul><li>c</ul>", 400, 90,
     "bullet L1 (38,20+0) level1\n"
     "text L1 (38,20+0) body \"a\"\n"
     "end L1 (44,20) h13\n"
     "bullet L2 (56,33+0) level2\n"
     "text L2 (56,33+0) body \"b\"\n"
     "end L2 (62,33) h13\n"
     "bullet L3 (38,46+0) level1\n"
     "text L3 (38,46+0) body \"c\"\n"
     "end L3 (44,46) h13\n"
     "end L4 (38,59) h11\n"},
    {"OrderedList", "<ol><li>a<li>b</ol>", 400, 77,
     "text L1 (22,20+0) body \"1. \"\n"
     "text L1 (38,20+0) body \"a\"\n"
     "end L1 (44,20) h13\n"
     "text L2 (22,33+0) body \"2. \"\n"
     "text L2 (38,33+0) body \"b\"\n"
     "end L2 (44,33) h13\n"
     "end L3 (38,46) h11\n"},
    {"DefinitionList", "<dl><dt>Term<dd>Definition</dl>", 400, 77,
     "text L1 (20,20+0) body \"Term\"\n"
     "end L1 (44,20) h13\n"
     "text L2 (38,33+0) body \"Definition\"\n"
     "end L2 (98,33) h13\n"
     "end L3 (38,46) h11\n"},
    {"CompactDefinitionList", "<dl compact><dt>T<dd>Def</dl>", 400, 64,
     "text L1 (20,20+0) body \"T\"\n"
     "text L1 (38,20+0) body \"Def\"\n"
     "end L1 (56,20) h13\n"
     "end L2 (38,33) h11\n"},
    {"Preformatted", "<pre>\na\tb\n\nc</pre>d", 400, 103,
     "text L1 (20,20+0) fixed \"a       b\"\n"
     "end L1 (83,20) h13\n"
     "end L2 (20,33) h13\n"
     "text L3 (20,46+0) fixed \"c\"\n"
     "end L3 (27,46) h13\n"
     "end L4 (20,59) h11\n"
     "text L5 (20,70+0) body \"d\"\n"
     "end L5 (26,70) h13\n"},
    {"Rule", "a<hr>b", 400, 79,
     "text L1 (20,20+0) body \"a\"\n"
     "end L1 (26,20) h13\n"
     "rule L2 (20,33+0)\n"
     "end L2 (380,33) h13\n"
     "text L3 (20,46+0) body \"b\"\n"
     "end L3 (26,46) h13\n"},
    {"Break", "a<br>b<br><br>c", 400, 92,
     "text L1 (20,20+0) body \"a\"\n"
     "end L1 (26,20) h13\n"
     "text L2 (20,33+0) body \"b\"\n"
     "end L2 (26,33) h13\n"
     "end L3 (20,46) h13\n"
     "text L4 (20,59+0) body \"c\"\n"
     "end L4 (26,59) h13\n"},
    {"Blockquote", "<blockquote>quoted</blockquote>x", 400, 77,
     "text L1 (40,20+0) body \"quoted\"\n"
     "end L1 (76,20) h13\n"
     "end L2 (40,33) h11\n"
     "text L3 (20,44+0) body \"x\"\n"
     "end L3 (26,44) h13\n"},
    {"HeadingAfterText", "small <h1>x</h1>", 400, 95,
     "text L1 (20,20+0) body \"small \"\n"
     "end L1 (56,20) h13\n"
     "end L2 (20,33) h11\n"
     "text L3 (20,44+0) h1 \"x\"\n"
     "end L3 (30,44) h20\n"
     "end L4 (20,64) h11\n"},
    {"TallerTextMovesTheLineDown", "<i>it</i> up", 400, 53,
     "text L1 (20,20+1) italic \"it\"\n"
     "text L1 (34,20+0) body \" up\"\n"
     "end L1 (52,20) h13\n"},
    {"ShorterTextHangsFromTheBaseline", "up <i>it</i>", 400, 53,
     "text L1 (20,20+0) body \"up \"\n"
     "text L1 (38,20+1) italic \"it\"\n"
     "end L1 (52,20) h13\n"},
    {"Superscript", "x<sup>2</sup> y", 400, 59,
     "text L1 (20,20+6) body \"x\"\n"
     "text L1 (26,20+0) body \"2\"\n"
     "text L1 (32,20+6) body \" y\"\n"
     "end L1 (44,20) h19\n"},
    {"Subscript", "x<sub>2</sub>", 400, 56,
     "text L1 (20,20+0) body \"x\"\n"
     "text L1 (26,20+3) body \"2\"\n"
     "end L1 (32,20) h16\n"},
    {"BoldInsideTypewriter", "<tt>a<b>b<i>c</i></b>d</tt>", 400, 53,
     "text L1 (20,20+0) fixed \"a\"\n"
     "text L1 (27,20+0) fixedbold \"b\"\n"
     "text L1 (34,20+1) italic \"c\"\n"
     "text L1 (41,20+0) fixed \"d\"\n"
     "end L1 (48,20) h13\n"},
    {"Image", "a <img src=40x30.gif> b", 400, 72,
     "text L1 (20,20+19) body \"a \"\n"
     "image L1 (32,20+0) 40x30\n"
     "text L1 (72,20+19) body \" b\"\n"
     "end L1 (84,20) h32\n"},
    {"ImageWrapsWhenTheLineIsUsed", "aaaaaaaaaa <img src=80x20.gif>", 120, 73,
     "text L1 (20,20+0) body \"aaaaaaaaaa \"\n"
     "end L1 (86,20) h13\n"
     "image L2 (20,33+0) 80x20\n"
     "end L2 (100,33) h20\n"},
    {"MissingImage", "<img src=none.gif>", 400, 104,
     "image L1 (20,20+0) 64x64\n"
     "end L1 (84,20) h64\n"},
    {"AnchorWraps", "<a href=u>one two</a>", 60, 66,
     "text L1 (20,20+0) body \"one\" href=u\n"
     "end L1 (38,20) h13 href=u\n"
     "text L2 (20,33+0) body \"two\" href=u\n"
     "end L2 (38,33) h13\n"},
    {"TitleIsNotShown", "<head><title>T</title>hidden</head><body>shown", 400, 53,
     "text L1 (20,20+0) body \"shown\"\n"
     "end L1 (50,20) h13\n"},
    {"UnclosedTitleEndsAtNextMark", "<title>T<p>shown", 400, 53,
     "text L1 (20,20+0) body \"shown\"\n"
     "end L1 (50,20) h13\n"},
    {"Form",
     "<form><input name=a> <select name=s><option>x<option selected>y</select>"
     "<textarea name=t>z</textarea></form>",
     400, 64,
     "control L1 (20,20+7) #1\n"
     "text L1 (24,20+0) body \" \"\n"
     "control L1 (30,20+7) #2\n"
     "control L1 (34,20+7) #3\n"
     "end L1 (38,20) h13\n"
     "end L2 (20,33) h11\n"},
    {"UnclosedSelect", "<form><select><option>x<p>after</form>", 400, 79,
     "control L1 (20,20+0) #1\n"
     "end L1 (24,20) h13\n"
     "end L2 (20,24) h11\n"
     "text L3 (20,35+0) body \"after\"\n"
     "end L3 (50,35) h13\n"
     "end L4 (20,48) h11\n"},
    {"TableFitsWithBorder", "<table border><tr><td>ab<td>abcd<tr><td>abcdef<td></table>after", 400, 106,
     "table L1 (20,20+43) 90x53 border\n"
     "  c0r0 (20,20) 52x23 fixed \"ab\" [39,36 ab]\n"
     "  c1r0 (72,20) 38x23 fixed \"abcd\" [77,36 abcd]\n"
     "  c0r1 (20,43) 52x30 fixed \"abcdef\" [25,62 abcdef]\n"
     "  c1r1 (72,43) 38x30\n"
     "end L1 (111,20) h53\n"
     "text L2 (20,73+0) body \"after\"\n"
     "end L2 (50,73) h13\n"},
    {"TableSpans", "<table><tr><td colspan=2>abcdefgh<td rowspan=2>x<tr><td>a<td align=left>b</table>", 400,
     93,
     "table L1 (20,20+43) 93x53\n"
     "  c0r0 (20,20) 38x30 span 76x30 fixed \"abcdefgh\" [30,39 abcdefgh]\n"
     "  c1r0 (58,20) 38x30 +col\n"
     "  c2r0 (96,20) 17x30 span 17x53 fixed \"x\" [101,51 x]\n"
     "  c0r1 (20,50) 38x23 fixed \"a\" [35,66 a]\n"
     "  c1r1 (58,50) 38x23 fixed \"b\" [63,66 b]\n"
     "  c2r1 (96,50) 17x23 +row\n"
     "end L1 (114,20) h53\n"},
    {"TableEmptyCellsAndRows", "<table><tr><tr><td><td align=right>a<tr><tr><td>b</table>", 400, 130,
     "table L1 (20,20+80) 34x90\n"
     "  c0r0 (20,20) 17x30\n"
     "  c1r0 (37,20) 17x30 fixed \"a\" [42,39 a]\n"
     "  c0r1 (20,50) 17x30\n"
     "  c1r1 (37,50) 17x30\n"
     "  c0r2 (20,80) 17x30 fixed \"b\" [25,99 b]\n"
     "  c1r2 (37,80) 17x30\n"
     "end L1 (55,20) h90\n"},
    {"TableHeaderAndFonts", "<table><tr><th><i>head</i><td><b>bold</b> plain<td>\n  <tt>fix</tt></table>",
     400, 63,
     "table L1 (20,20+13) 103x23\n"
     "  c0r0 (20,20) 38x23 fixedbold \"head\" [25,36 head]\n"
     "  c1r0 (58,20) 34x23 bold \"bold\" [63,36 bold]\n"
     "  c2r0 (92,20) 31x23 fixed \"fix\" [97,36 fix]\n"
     "end L1 (124,20) h23\n"},
    {"TableNested", "<table><tr><td><table><tr><td>in</table><td>out</table>z", 400, 106,
     "table L1 (20,20+43) 24x53\n"
     "  c0r0 (20,20) 24x30\n"
     "  c0r1 (20,50) 24x23 fixed \"in\" [25,66 in]\n"
     "end L1 (45,20) h53\n"
     "text L2 (20,73+0) body \"out\"\n"
     "text L2 (38,73+0) body \"z\"\n"
     "end L2 (44,73) h13\n"},
    {"TableWideCellWraps",
     "<table border><tr><td>aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp "
     "qqqq rrrr"
     " ssss tttt uuuu vvvv wwww xxxx yyyy zzzz<td>b</table>",
     800, 66,
     "table L1 (20,20+16) 607x26 border\n"
     "  c0r0 (20,20) 603x26 fixed \"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn "
     "oooo pppp qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz\" [27,31 aaaa bbbb cccc dddd eeee ffff "
     "gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq] [167,44 rrrr ssss tttt uuuu vvvv wwww xxxx "
     "yyyy zzzz]\n"
     "  c1r0 (623,20) 4x26 fixed \"b\" [622,37 b]\n"
     "end L1 (628,20) h26\n"},
    {"TableShortTextOverWideSpan",
     "<table border><tr><td>abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"
     "abcdefghijklmnopqrstuvwxyz<td colspan=8>ab</table>",
     800, 66,
     "table L1 (20,20+16) 544x26 border\n"
     "  c0r0 (20,20) 544x26 fixed "
     "\"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw"
     "xyz\" [23,31 abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxy] [197,44 "
     "zabcdefghijklmnopqrstuvwxyz]\n"
     "  c1r0 (564,20) 0x26 fixed \"ab\" [561,31 a] [561,44 b]\n"
     "  c2r0 (564,20) 0x26 +col\n"
     "  c3r0 (564,20) 0x26 +col\n"
     "  c4r0 (564,20) 0x26 +col\n"
     "  c5r0 (564,20) 0x26 +col\n"
     "  c6r0 (564,20) 0x26 +col\n"
     "  c7r0 (564,20) 0x26 +col\n"
     "  c8r0 (564,20) 0x26 +col\n"
     "end L1 (565,20) h26\n"},
    {"TableWiderThanWindow", "<table><tr><td>aaaaaaaaaaaaaaaaaaaaaaaaa<td>bbbbbbbbbbbbbbbbbbbbbbbbb</table>",
     200, 63,
     "table L1 (20,20+13) 370x23\n"
     "  c0r0 (20,20) 185x23 fixed \"aaaaaaaaaaaaaaaaaaaaaaaaa\" [25,36 aaaaaaaaaaaaaaaaaaaaaaaaa]\n"
     "  c1r0 (205,20) 185x23 fixed \"bbbbbbbbbbbbbbbbbbbbbbbbb\" [210,36 bbbbbbbbbbbbbbbbbbbbbbbbb]\n"
     "end L1 (391,20) h23\n"},
    {"TableInListItem", "<ul><li>item<table border><tr><td>a<td>b</table>after</ul>", 400, 100,
     "bullet L1 (38,20+0) level1\n"
     "text L1 (38,20+0) body \"item\"\n"
     "end L1 (62,20) h13\n"
     "table L2 (38,33+13) 34x23 border\n"
     "  c0r0 (38,33) 17x23 fixed \"a\" [43,49 a]\n"
     "  c1r0 (55,33) 17x23 fixed \"b\" [60,49 b]\n"
     "end L2 (73,33) h23\n"
     "text L3 (38,56+0) body \"after\"\n"
     "end L3 (68,56) h13\n"
     "end L4 (38,69) h11\n"},
    {"ListInCell", "<table border><tr><td><ul><li>one<li>two</ul><td>x</table>", 400, 63,
     "table L1 (20,20+13) 48x23 border\n"
     "  c0r0 (20,20) 31x23 fixed \"one\" [25,36 one]\n"
     "  c1r0 (51,20) 17x23 fixed \"x\" [56,36 x]\n"
     "end L1 (69,20) h23\n"},
};

// The count has to be taken here, where the initialiser gives the array its size: the header
// declares it without a bound, and sizeof on that declaration does not compile. A row added above
// is therefore counted without further edits. The header must stay included, because its extern
// declarations give these two constants external linkage; a namespace-scope const is otherwise
// private to its own source file, and users of the header would fail to link. The value is a
// compile-time constant, so static initialisers elsewhere can already rely on it.
const int LayoutCaseCount = sizeof(LayoutCases) / sizeof(LayoutCases[0]);
