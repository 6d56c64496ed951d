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
};

const int LayoutCaseCount = sizeof(LayoutCases) / sizeof(LayoutCases[0]);
