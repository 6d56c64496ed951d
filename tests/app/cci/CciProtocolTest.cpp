// The CCI server over TCP on 127.0.0.1: greeting, every request and reply,
// input buffering, HEADER data, clients that misbehave or vanish, anchor
// notifications, output registrations, the port file and switching on and off.
#include "CciFixture.h"

#include "app/vl_url.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using ccitest::cciConversions;
using ccitest::Client;
using ccitest::serve;

namespace {

// The tests talk to a running server through real sockets and compare its replies word for word.
// Requests pass through the connection's input buffer to the fixture's browser, which records
// loaded and opened URLs and can be told to fail or to run code during a load. Server and tests
// share one thread: serve() and the clients' reading calls give the server its turns, so a step
// that must be seen on its own needs such a turn before the next. Counts of connections,
// registrations and conversions show what the server still holds.
class CciProtocol : public ccitest::Server {};

// The request is given without its line end. The reply is the expected line, or the marker
// "<header>" for a request that also needs a count line.
struct Exchange {
    const char* request;
    const char* reply;
};

// One connection goes through them in order, so a request that answered more
// than once (or not at all) would shift every later reply.
const Exchange kTable[] = {
    {"DISCONNECT", "212 DISCONNECT request received"},
    {"DISPLAY", "211 DISPLAY request received"},
    {"QUIT", "213 QUIT request received"},
    {"quit please", "213 QUIT request received"},
    {"GET URL <http://h.test/current> OUTPUT CURRENT", "210 Got the URL"},
    {"GET URL <http://h.test/new> OUTPUT NEW", "210 Got the URL"},
    {"get url <http://h.test/lower> output new", "210 Got the URL"},
    {"GET URL <http://h.test/other> OUTPUT SIDEWAYS", "210 Got the URL"},
    {"GET URL <http://h.test/hdr> OUTPUT CURRENT HEADERLESS", "<header>"},
    {"GET URL <http://h.test/none> OUTPUT NONE", "501 Sorry, OUTPUT to no where not supported yet"},
    {"GET URL <http://h.test/unset>", "501 Send output where???"},
    {"GET URL <http://h.test/unset> OUTPUT", "501 Send output where???"},
    {"GET", "402 Error in protocol"},
    {"GET\tURL\t<http://h.test/>", "402 Error in protocol"},
    {"GET ", "402 No URL?"},
    {"GET LOCATION <http://h.test/>", "402 No URL?"},
    {"GET URL", "402 Hey bud, where's the URL?"},
    {"GET URL x OUTPUT CURRENT", "402 Hey bud, where's the URL?"},
    {"GET URL <> OUTPUT CURRENT", "402 Hey bud, where's the URL?"},
    {"SEND ANCHOR", "216 Send Anchor enabled"},
    {"SEND ANCHOR STOP", "217 Send Anchor disabled"},
    {"SEND ANCHOR LATER", "402 what's this stuff after ANCHOR?"},
    {"SEND OUTPUT text/plain", "214 Send OUTPUT enabled"},
    {"SEND OUTPUT STOP text/plain", "215 Send OUTPUT disabled"},
    {"SEND OUTPUT", "402 SEND what???"},
    {"SEND OUTPUT STOP", "402 SEND what???"},
    {"SEND MONEY", "402 SEND what???"},
    {"SEND", "402 Error in protocol"},
    {"SEND ", "402 SEND what???"},
    {"HELLO", "401 Command not recognized"},
    {"", "401 Command not recognized"},
    {" GET URL <http://h.test/> OUTPUT CURRENT", "401 Command not recognized"},
};

TEST_F(CciProtocol, EveryRequestGetsExactlyItsReply) {
    auto client = connect();
    for (const Exchange& exchange : kTable) {
        // The request and its count line go out together. A length of 0 completes the GET at once,
        // so the reply is due without any data.
        if (std::string(exchange.reply) == "<header>") {
            // A word that begins with HEADER announces data, which follows.
            client->send(std::string(exchange.request) + "\r\nContent-Length: 0\r\n");
            EXPECT_EQ(client->line().value_or("<none>"), "210 Got the URL") << exchange.request;
            continue;
        }
        EXPECT_EQ(client->ask(exchange.request), exchange.reply) << exchange.request;
    }
    // Catches a surplus reply to the last request, which has no later row to shift.
    EXPECT_EQ(client->drain(), "");
    // An unknown word after OUTPUT loads into the current window, which is why "other" is in this
    // list. The requests answered with 501 or 402 leave no trace in either list.
    EXPECT_EQ(browser.loaded, (std::vector<std::string>{"http://h.test/current", "http://h.test/other",
                                                        "http://h.test/hdr"}));
    EXPECT_EQ(browser.opened, (std::vector<std::string>{"http://h.test/new", "http://h.test/lower"}));
    EXPECT_EQ(vl_cci_connection_count(), 1);  // DISCONNECT leaves it to the client to close
}

TEST_F(CciProtocol, AFailedLoadOrWindowQuotesTheUrlCutAtTheReplyLimit) {
    auto client = connect();
    // The two routes fail separately: a load reports 0, opening a window reports false. Both must
    // end in the same 501 reply.
    browser.loadResult = 0;
    browser.openResult = false;
    EXPECT_EQ(client->ask("GET URL <http://h.test/gone> OUTPUT CURRENT"),
              "501 Couldn't get URL http://h.test/gone");
    EXPECT_EQ(client->ask("GET URL <http://h.test/nowin> OUTPUT NEW"),
              "501 Couldn't get URL http://h.test/nowin");
    const std::string longUrl = "http://h.test/" + std::string(1500, 'x');
    const std::string reply = client->ask("GET URL <" + longUrl + "> OUTPUT CURRENT");
    // The code and its blank take 4 characters and the text after them is cut at 1023. Uncut, that
    // text would have 17 + 14 + 1500 = 1531 characters: the phrase, the start of the URL and the
    // filler.
    EXPECT_EQ(reply.size(), 4u + 1023u);
    EXPECT_EQ(reply, ("501 Couldn't get URL " + longUrl).substr(0, 4 + 1023));
}

TEST_F(CciProtocol, TheUrlWordLosesItsEndsAndAPlainNameBecomesAFileUrl) {
    auto client = connect();
    EXPECT_EQ(client->ask("GET URL http://h.test/x OUTPUT CURRENT"), "210 Got the URL");
    EXPECT_EQ(client->ask("GET URL <page.html> OUTPUT CURRENT"), "210 Got the URL");
    char* file = vl_path_to_file_url("page.html");
    // Asserted rather than expected, since the next lines index both elements.
    ASSERT_EQ(browser.loaded.size(), 2u);
    EXPECT_EQ(browser.loaded[0], "ttp://h.test/");
    EXPECT_EQ(browser.loaded[1], file);
    std::free(file);
}

TEST_F(CciProtocol, NoBrowserMeansNoUrlIsGot) {
    // With no browser set, the request must still get a proper reply, the same one as for a window
    // that could not be opened.
    vl_cci_set_browser(nullptr);
    auto client = connect();
    EXPECT_EQ(client->ask("GET URL <http://h.test/a> OUTPUT NEW"), "501 Couldn't get URL http://h.test/a");
}

TEST_F(CciProtocol, RequestsArriveInAnyPieces) {
    auto client = connect();
    // Two requests in one write get two replies.
    client->send("DISPLAY\r\nQUIT\r\n");
    EXPECT_EQ(client->line().value_or(""), "211 DISPLAY request received");
    EXPECT_EQ(client->line().value_or(""), "213 QUIT request received");
    // Half a line waits in the buffer; the CR and LF may come apart.
    client->send("GET URL <http://h.test/slow> OUT");
    EXPECT_EQ(client->drain(), "");
    client->send("PUT CURRENT\r");
    // A CR alone does not end a line, so the complete request text is still waiting at this point.
    EXPECT_EQ(client->drain(), "");
    EXPECT_TRUE(browser.loaded.empty());
    client->send("\n");
    EXPECT_EQ(client->line().value_or(""), "210 Got the URL");
    // Byte by byte.
    for (char c : std::string("DISPLAY\r\n")) {
        client->send(std::string(1, c));
        // Lets the server read every byte before the next is sent; otherwise the bytes could pile
        // up in the socket and arrive as one piece.
        serve(2);
    }
    EXPECT_EQ(client->line().value_or(""), "211 DISPLAY request received");
}

TEST_F(CciProtocol, HeaderDataIsReadToItsLengthBeforeTheNextRequest) {
    auto client = connect();
    client->send("GET URL <http://h.test/posted> OUTPUT CURRENT HEADER\r\n");
    // The request line alone brings no reply: the server now expects the count line, and the GET
    // is answered only when its data is complete.
    EXPECT_EQ(client->drain(), "");
    client->send("Content-Length: 12\r\n");
    EXPECT_EQ(client->drain(), "");
    client->send("QUIT\r\n");  // six bytes of data, not a request
    // These are 6 of the 12 announced bytes. Had they been read as a line, a 213 would arrive
    // here.
    EXPECT_EQ(client->drain(), "");
    EXPECT_TRUE(browser.loaded.empty());
    // "DISP" with its CRLF brings the count to 12, which completes the GET. The DISPLAY after it,
    // in the same write, must remain in the buffer and be handled as the next request.
    client->send("DISP\r\nDISPLAY\r\n");  // six more, then a request
    EXPECT_EQ(client->line().value_or(""), "210 Got the URL");
    EXPECT_EQ(client->line().value_or(""), "211 DISPLAY request received");
    EXPECT_EQ(client->drain(), "");
    // One load for the whole exchange, made after the last byte of data.
    EXPECT_EQ(browser.loaded, std::vector<std::string>{"http://h.test/posted"});
}

TEST_F(CciProtocol, AnUnusableCountMeansNoData) {
    auto client = connect();
    // One above the largest accepted count, a negative one, a line without a colon, and a number
    // too large for the integer types. Each is taken as a length of 0, so the GET completes at
    // once.
    for (const char* countLine : {"Content-Length: 10000001", "Content-Length: -5", "no colon here",
                                  "Content-Length: 99999999999999999999999"}) {
        client->send(std::string("GET URL <http://h.test/c> OUTPUT NEW HEADER\r\n") + countLine + "\r\n");
        EXPECT_EQ(client->line().value_or(""), "210 Got the URL") << countLine;
        // Shows that the server is back at reading requests; if a count had been accepted, this
        // line would be swallowed as data.
        EXPECT_EQ(client->ask("QUIT"), "213 QUIT request received") << countLine;
    }
    // The largest count still accepted, one below the first value in the loop above.
    EXPECT_EQ(vl_cci_counted_length("Content-Length: 10000000"), 10000000);
    // The number begins after the first colon and ends at the first character that is not a digit,
    // so the 7 plays no part.
    EXPECT_EQ(vl_cci_counted_length("x:42 y:7"), 42);
}

// The longest accepted line is made of the 4 letters of QUIT, kCCIMaxLine - 6 filler characters
// and the 2 bytes of CRLF, kCCIMaxLine together.
TEST_F(CciProtocol, AnOverlongLineIsAnsweredOnceAndDropped) {
    auto client = connect();
    // A line of exactly the limit, CRLF included, is still a request.
    EXPECT_EQ(client->ask("QUIT" + std::string(kCCIMaxLine - 6, 'x')), "213 QUIT request received");
    // The rest of the long line, up to its CRLF, must be dropped too. If reading resumed in the
    // middle, the remainder would count as a request and add a 401 before the 211.
    client->send("GET URL <http://h.test/" + std::string(5000, 'y') + "> OUTPUT CURRENT\r\nDISPLAY\r\n");
    EXPECT_EQ(client->line().value_or(""), "402 Error in protocol");
    EXPECT_EQ(client->line().value_or(""), "211 DISPLAY request received");
    EXPECT_EQ(client->drain(), "");
    EXPECT_TRUE(browser.loaded.empty());
    // A count line that is too long ends its GET the same way.
    client->send("GET URL <http://h.test/h> OUTPUT CURRENT HEADER\r\n" + std::string(3000, ':') +
                 "\r\nQUIT\r\n");
    // One error covers both the GET and its count line, and the GET is abandoned without a load.
    // The QUIT is read as a request, not as data.
    EXPECT_EQ(client->line().value_or(""), "402 Error in protocol");
    EXPECT_EQ(client->line().value_or(""), "213 QUIT request received");
    EXPECT_TRUE(browser.loaded.empty());
}

TEST_F(CciProtocol, MisbehavingClientsLeaveTheServerToOthers) {
    // An endless line: one error reply, then its bytes are thrown away as they come.
    auto endless = connect();
    // No line end is sent, so the error has to come from the length alone, and the server must not
    // go on storing the rest.
    endless->send(std::string(300000, 'z'));
    EXPECT_EQ(endless->line().value_or(""), "402 Error in protocol");
    // HEADER data that never comes.
    auto waiting = connect();
    // 3 of 500 announced bytes arrive, so this connection stays in the middle of its data for the
    // rest of the test.
    waiting->send("GET URL <http://h.test/w> OUTPUT CURRENT HEADER\r\nContent-Length: 500\r\nabc");
    // Garbage, NUL bytes among it: every line it makes gets a reply from the table.
    auto garbage = connect();
    std::string junk;
    // 7919 is odd, so any 256 steps in a row give every byte value once. In 4000 bytes each value,
    // CR, LF and NUL included, occurs at least 15 times.
    for (int i = 0; i < 4000; ++i) junk += static_cast<char>((i * 7919) % 256);
    // Makes sure that the junk ends in a complete line, so at least one reply is due.
    junk += "\r\n";
    garbage->send(junk);
    const std::string replies = garbage->drain(300);
    std::istringstream lines(replies);
    // getline splits at the LF and leaves the CR in place, so only the start of the line is
    // compared; rfind with position 0 looks nowhere else.
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.rfind("401 ", 0) == 0 || line.rfind("402 ", 0) == 0 || line.rfind("211 ", 0) == 0 ||
                    line.rfind("212 ", 0) == 0 || line.rfind("213 ", 0) == 0 || line.rfind("501 ", 0) == 0)
            << line;
    // Half a request, then gone.
    auto vanishing = connect();
    vanishing->send("GET URL <http://h.test/v> OUT");
    // Gives the server time to read the half request, so the close meets a connection with text in
    // its buffer.
    serve(20);
    vanishing->close();

    auto second = connect();
    EXPECT_EQ(second->ask("GET URL <http://h.test/ok> OUTPUT CURRENT"), "210 Got the URL");
    EXPECT_EQ(browser.loaded, std::vector<std::string>{"http://h.test/ok"});
    endless->send("\r\n");  // the end of the long line
    // The line end closes the discarded line without a second error; the next reply is already the
    // 211.
    EXPECT_EQ(endless->ask("DISPLAY"), "211 DISPLAY request received");
    // Endless, waiting, garbage and second are still connected. The vanished client is the one
    // that was dropped.
    EXPECT_EQ(vl_cci_connection_count(), 4);
}

TEST_F(CciProtocol, AClientThatClosesIsDroppedWithItsRegistrations) {
    auto leaving = connect();
    auto staying = connect();
    EXPECT_EQ(leaving->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    EXPECT_EQ(leaving->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(staying->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    // One conversion stands in the table for each registration, even when the type is the same.
    EXPECT_EQ(cciConversions("text/html"), 2);
    // Mid-request and mid-data.
    leaving->send("GET URL <http://h.test/p> OUTPUT CURRENT HEADER\r\nContent-Length: 100\r\nab");
    // Without this turn the close could be seen together with the request, and the drop in the
    // middle of the data would not be tested.
    serve(20);
    leaving->close();
    serve(50);
    EXPECT_EQ(vl_cci_connection_count(), 1);
    // The drop has to clean three places that refer to the connection: the anchor clients, the
    // output registrations and the conversion table. An entry left behind would lead later
    // broadcasts or documents to a connection that no longer exists.
    EXPECT_EQ(vl_cci_anchor_client_count(), 0);
    EXPECT_EQ(vl_cci_output_count(), 1);
    EXPECT_EQ(cciConversions("text/html"), 1);
    // The GET had 2 of its 100 bytes, and an incomplete request is dropped with its client, not
    // carried out.
    EXPECT_TRUE(browser.loaded.empty());
    EXPECT_EQ(staying->ask("DISPLAY"), "211 DISPLAY request received");
}

TEST_F(CciProtocol, WritingToAVanishedClientRaisesNoSignal) {
    struct sigaction previous {};
    struct sigaction deflt {};
    // The default action of SIGPIPE ends the process, so a write to the closed socket that raised
    // the signal would stop the whole test program, not just fail one expectation.
    deflt.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &deflt, &previous);  // the server must cope without the start-up setting
    auto gone = connect();
    EXPECT_EQ(gone->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    gone->close();
    // A single write may still succeed after the other end has closed, because the error comes
    // back later. Repeating it makes sure that some writes meet a connection known to be broken.
    for (int i = 0; i < 5; ++i) vl_cci_broadcast_anchor("http://h.test/after");
    serve(50);
    EXPECT_EQ(vl_cci_connection_count(), 0);
    sigaction(SIGPIPE, &previous, nullptr);
}

TEST_F(CciProtocol, AnchorClientsAreToldEveryUrlOnceEach) {
    auto a = connect();
    auto b = connect();
    auto quiet = connect();
    EXPECT_EQ(a->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    // Asking twice is answered twice but enrolls the client once, so the count below is 2 and a
    // gets each URL a single time.
    EXPECT_EQ(a->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    EXPECT_EQ(b->ask("send anchor"), "216 Send Anchor enabled");
    EXPECT_EQ(vl_cci_anchor_client_count(), 2);

    vl_cci_broadcast_anchor("http://h.test/one");
    // Longer than the 1023 characters at which a reply's text is cut; the notification must carry
    // the URL whole.
    const std::string longUrl = "http://h.test/" + std::string(3000, 'l');
    vl_cci_broadcast_anchor(longUrl.c_str());
    // Unescaped, the CR and LF would end the notification early, and the client would read the
    // rest as the start of a document transfer. They go out as %0D%0A and the line stays one line.
    vl_cci_broadcast_anchor("http://h.test/a\r\n302 Send Data Output");
    for (Client* client : {a.get(), b.get()}) {
        EXPECT_EQ(client->line().value_or(""), "301 ANCHOR <http://h.test/one>");
        EXPECT_EQ(client->line().value_or(""), "301 ANCHOR <" + longUrl + ">");
        EXPECT_EQ(client->line().value_or(""), "301 ANCHOR <http://h.test/a%0D%0A302 Send Data Output>");
        EXPECT_EQ(client->drain(), "");
    }
    EXPECT_EQ(quiet->drain(), "");

    EXPECT_EQ(a->ask("SEND ANCHOR STOP"), "217 Send Anchor disabled");
    vl_cci_broadcast_anchor("http://h.test/two");
    EXPECT_EQ(a->drain(), "");
    EXPECT_EQ(b->line().value_or(""), "301 ANCHOR <http://h.test/two>");
}

TEST_F(CciProtocol, OutputRegistrationsCountEachRequestAndStopForTheirOwnClient) {
    auto a = connect();
    auto b = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(b->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(b->ask("SEND OUTPUT image/gif"), "214 Send OUTPUT enabled");
    // Unlike SEND ANCHOR, each SEND OUTPUT counts: two from a and two from b. Three of the four
    // are for text/html.
    EXPECT_EQ(vl_cci_output_count(), 4);
    EXPECT_EQ(cciConversions("text/html"), 3);
    // The conversions stand before the built-in ones, which are there too.
    auto* head = static_cast<HTPresentation*>(HTConversions->next->object);
    EXPECT_EQ(head->converter, CCIPresent);
    // Four entries belong to the clients, so more than four means that the built-in ones are still
    // there.
    EXPECT_GT(HTList_count(HTConversions), 4);

    // One STOP ends both of a's registrations and leaves b's.
    EXPECT_EQ(a->ask("SEND OUTPUT STOP text/html"), "215 Send OUTPUT disabled");
    // What remains is b's pair, one text/html and one image/gif.
    EXPECT_EQ(vl_cci_output_count(), 2);
    EXPECT_EQ(cciConversions("text/html"), 1);
    // The reply is 215 even when nothing matched, so the unchanged count on the next line is the
    // real check.
    EXPECT_EQ(a->ask("SEND OUTPUT STOP TEXT/HTML"), "215 Send OUTPUT disabled");  // types match exactly
    EXPECT_EQ(cciConversions("text/html"), 1);

    // Dropping b removes only its own registrations.
    EXPECT_EQ(a->ask("SEND OUTPUT image/gif"), "214 Send OUTPUT enabled");
    b->close();
    serve(50);
    // Both clients held image/gif at this point. The one left is a's, and text/html is gone
    // because b held the last of it.
    EXPECT_EQ(vl_cci_output_count(), 1);
    EXPECT_EQ(cciConversions("text/html"), 0);
    EXPECT_EQ(cciConversions("image/gif"), 1);
}

TEST_F(CciProtocol, TwoClientsOfOneTypeBothReceiveTheDocument) {
    auto a = connect();
    auto b = connect();
    auto other = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(b->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    EXPECT_EQ(other->ask("SEND OUTPUT text/plain"), "214 Send OUTPUT enabled");
    // The accented letter takes two bytes in UTF-8, so a length counted in characters would be one
    // short.
    std::string page = "<html><body>caf\xc3\xa9</body></html>\n";
    // The NUL is added as a counted string, because appending the literal "\0" would stop at the
    // terminator and add nothing.
    page += std::string(1, '\0') + std::string(20000, 'p');
    const std::string file = homeDir.write("doc.html", page);
    vl_cci_send_output_to_clients("text/html", file.c_str());
    for (Client* client : {a.get(), b.get()}) {
        EXPECT_EQ(client->line().value_or(""), "302 Send Data Output");
        EXPECT_EQ(client->line().value_or(""), "Content-Type: text/html ");
        EXPECT_EQ(client->line().value_or(""), "Content-Length: " + std::to_string(page.size()) + " ");
        // Checked by bytes against the announced length: a transfer that ran short or long would
        // also spoil the drain that follows.
        EXPECT_EQ(client->bytes(page.size()), page);
        EXPECT_EQ(client->drain(), "");
    }
    EXPECT_EQ(other->drain(), "");

    EXPECT_EQ(b->ask("SEND OUTPUT STOP text/html"), "215 Send OUTPUT disabled");
    vl_cci_send_output_to_clients("text/html", file.c_str());
    EXPECT_EQ(a->line().value_or(""), "302 Send Data Output");
    EXPECT_EQ(b->drain(), "");
    EXPECT_EQ(vl_cci_send_output_file(nullptr, "text/html", file.c_str()), 1);
}

TEST_F(CciProtocol, AFileThatCannotBeReadSendsNothing) {
    auto a = connect();
    EXPECT_EQ(a->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    vl_cci_send_output_to_clients("text/html", (homeDir.path() + "/missing").c_str());
    // The 211 comes first on the wire, which shows that no transfer header went out before the
    // file turned out to be unreadable.
    EXPECT_EQ(a->ask("DISPLAY"), "211 DISPLAY request received");
}

TEST_F(CciProtocol, AClientThatStopsReadingIsGivenUpNotWaitedFor) {
    // Shortens the time a write may wait for a client, so the test can see the limit take effect
    // without a long pause.
    vl_cci_write_timeout_ms = 200;
    auto stuck = connect();
    EXPECT_EQ(stuck->ask("SEND OUTPUT text/html"), "214 Send OUTPUT enabled");
    // Far more than the socket buffers hold, to a client that never reads.
    const std::string file = homeDir.write("big.html", std::string(32 << 20, 'b'));
    const auto start = std::chrono::steady_clock::now();
    vl_cci_send_output_to_clients("text/html", file.c_str());
    // The bound is generous beside the 200 ms limit; it tells giving up from waiting for the
    // client without end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    serve(100);
    // After part of the announced bytes, the client would take anything sent next as the rest of
    // the document, so the connection cannot be used further.
    EXPECT_EQ(vl_cci_connection_count(), 0);  // the broken transfer ended the connection
    EXPECT_TRUE(stuck->closedByServer());
    auto next = connect();
    EXPECT_EQ(next->ask("DISPLAY"), "211 DISPLAY request received");
}

TEST_F(CciProtocol, RequestsOfOtherClientsWaitWhileALoadRuns) {
    auto loader = connect();
    auto other = connect();
    std::string seenDuringLoad;
    // The callback runs inside the server's handling of the GET, and its serve() calls enter the
    // event loop a second time. Input and closures that come in then must wait until the outer
    // request has finished.
    browser.duringLoad = [&](const char*) {
        // A modal dialog during the load runs the event loop.
        other->send("DISPLAY\r\n");
        // The loading client's own next request is held back too; its 213 may follow the 210 but
        // not precede it.
        loader->send("QUIT\r\n");
        serve(100);
        seenDuringLoad = other->drain(0);
        other->close();  // and a client may leave meanwhile
        serve(50);
    };
    EXPECT_EQ(loader->ask("GET URL <http://h.test/long> OUTPUT CURRENT"), "210 Got the URL");
    // The callback refers to locals of this test and would otherwise run again at the next load.
    browser.duringLoad = nullptr;
    EXPECT_EQ(seenDuringLoad, "");
    EXPECT_EQ(loader->line().value_or(""), "213 QUIT request received");
    serve(50);
    // The client that left during the load is dropped afterwards, once the server gets its turn.
    EXPECT_EQ(vl_cci_connection_count(), 1);
    EXPECT_EQ(loader->ask("DISPLAY"), "211 DISPLAY request received");
}

// The port file is there before the first window: requests that come meanwhile
// wait for the window instead of failing.
TEST_F(CciProtocol, RequestsBeforeTheFirstWindowWaitForIt) {
    browser.hasWindow = false;
    auto early = connect();
    early->send("GET URL <http://h.test/early> OUTPUT CURRENT\r\nDISPLAY\r\n");
    // Both requests are held, even DISPLAY, which needs no window; answering it first would break
    // the order of the replies.
    EXPECT_EQ(early->drain(100), "");
    browser.hasWindow = true;
    // Sets the waiting requests going. The client sends nothing more, so the server must take them
    // up from what it already has.
    vl_cci_browser_ready();
    EXPECT_EQ(early->line().value_or("<none>"), "210 Got the URL");
    EXPECT_EQ(early->line().value_or("<none>"), "211 DISPLAY request received");
    EXPECT_EQ(browser.loaded, std::vector<std::string>{"http://h.test/early"});
}

TEST_F(CciProtocol, SwitchingOffDuringALoadEndsEveryConnectionSafely) {
    auto loader = connect();
    EXPECT_EQ(loader->ask("SEND ANCHOR"), "216 Send Anchor enabled");
    // The connection whose request is being handled is ended from within that request. When the
    // load returns, the server must find that out before it replies or goes on to the DISPLAY that
    // was sent along.
    browser.duringLoad = [&](const char*) { vl_cci_switch_off(); };
    loader->send("GET URL <http://h.test/x> OUTPUT CURRENT\r\nDISPLAY\r\n");
    serve(100);
    EXPECT_TRUE(loader->closedByServer());
    EXPECT_EQ(loader->drain(), "");  // the request's reply had nowhere to go
    EXPECT_EQ(vl_cci_connection_count(), 0);
    EXPECT_EQ(vl_cci_anchor_client_count(), 0);
    EXPECT_EQ(vl_cci_on, 0);
}

TEST_F(CciProtocol, TheListenerTakesOnlyThisMachine) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(getsockname(vl_cci_listen_fd(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    // INADDR_LOOPBACK is in host byte order and the socket address in network order, hence the
    // conversion, as for the port.
    EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(address.sin_port), port);
    EXPECT_EQ(vl_cci_on, 1);
    EXPECT_EQ(vl_cci_port, port);
}

TEST_F(CciProtocol, ThePortFileIsPrivateAndReplacedWhole) {
    const std::string path = homeDir.path() + "/.varlincciport";
    EXPECT_EQ(vl_cci_port_file_path(), path);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    // The port is what follows the last colon of the line, so the part before it may be any text;
    // the next check asks only that it is not empty.
    EXPECT_EQ(line.substr(line.rfind(':')), ":" + std::to_string(port));
    EXPECT_GT(line.rfind(':'), 0u);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A link planted in its place is replaced, never written through.
    const std::string target = homeDir.write("elsewhere", "keep me\n");
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    // Switching off and on again, with a second port, makes the server write the file anew where
    // the link now stands.
    vl_cci_switch_off();
    const int second = testsupport::freePort();
    ASSERT_EQ(vl_cci_switch_on(second), 1);
    // Opening the path for writing would have followed the link and overwritten this file. It is
    // unchanged and the path is no longer a link, so the link itself was replaced.
    EXPECT_EQ(homeDir.read("elsewhere"), "keep me\n");
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    EXPECT_NE(homeDir.read(".varlincciport").find(":" + std::to_string(second) + "\n"), std::string::npos);
}

TEST_F(CciProtocol, TheDialogsStateChangesSayWhatHappened) {
    auto client = connect();
    // Asking for the state and port already in force changes nothing and gives the dialog nothing
    // to report.
    vl_cci_status status = vl_cci_change_state(true, std::to_string(port).c_str());
    EXPECT_EQ(status.kind, vl_cci_status::nothing);  // already on

    status = vl_cci_change_state(false, "");
    EXPECT_EQ(status.kind, vl_cci_status::information);
    EXPECT_EQ(status.title, "CCI port status");
    EXPECT_EQ(status.message, "CCI Is no longer listening");
    EXPECT_TRUE(client->closedByServer());
    EXPECT_EQ(vl_cci_port, 0);

    // 1023 and 65536 lie just outside the accepted range, 80 well below it, and the other two are
    // not numbers. The server must stay off after each of them.
    for (const char* bad : {"80", "", "1023", "65536", "port"}) {
        status = vl_cci_change_state(true, bad);
        EXPECT_EQ(status.kind, vl_cci_status::error) << bad;
        EXPECT_EQ(status.title, "CCI port address error");
        EXPECT_EQ(status.message, "CCI port address must be between 1024 and 65535") << bad;
        EXPECT_FALSE(status.on);
        EXPECT_EQ(vl_cci_on, 0);
    }

    // A second listener occupies a port, and getsockname() below reads back which one, so the
    // server is asked for a port that is certainly in use.
    const int taken = vl_cci_listen_socket(testsupport::freePort());
    ASSERT_GE(taken, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(taken, reinterpret_cast<sockaddr*>(&address), &length);
    status = vl_cci_change_state(true, std::to_string(ntohs(address.sin_port)).c_str());
    EXPECT_EQ(status.kind, vl_cci_status::error);
    EXPECT_EQ(status.message, "CCI Can't accept requests on this port. May be in use already");
    EXPECT_EQ(vl_cci_on, 0);
    vl_cci_close_fd(taken);

    // The port used at the start of the test is taken again, so the earlier switch-off must have
    // released it fully.
    status = vl_cci_change_state(true, std::to_string(port).c_str());
    EXPECT_EQ(status.kind, vl_cci_status::information);
    EXPECT_EQ(status.message, "CCI Now listening on port " + std::to_string(port));
    EXPECT_TRUE(status.on);
    auto again = connect();
    EXPECT_EQ(again->ask("QUIT"), "213 QUIT request received");
}

// The word is returned as a range from word up to but not including end, both pointing into the
// text. Passing end back in as the next text walks through the line.
TEST(CciWords, NextWordSkipsWhiteSpace) {
    const char* word;
    const char* end;
    // A null text gives two null pointers and reads nothing.
    vl_next_word(nullptr, &word, &end);
    EXPECT_EQ(word, nullptr);
    EXPECT_EQ(end, nullptr);
    const char* text = " \t URL <x>\r\n";
    vl_next_word(text, &word, &end);
    EXPECT_EQ(std::string(word, end), "URL");
    vl_next_word(end, &word, &end);
    EXPECT_EQ(std::string(word, end), "<x>");
    vl_next_word(end, &word, &end);
    // With only CR and LF left, both pointers stop at the terminating NUL. An empty range is
    // therefore the sign that the words have run out.
    EXPECT_EQ(word, end);
    EXPECT_EQ(*word, '\0');
}

TEST(CciBuffer, BufferedReadsTakeTheBufferFirst) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    vl_cci_connection* connection = vl_cci_connection_fd_wrap(pair[0]);
    // Three bytes are in the buffer and five more in the socket, so the reads must cross from one
    // to the other in order.
    connection->buffer = "abc";
    ASSERT_EQ(write(pair[1], "defgh", 5), 5);
    char out[16] = {};
    EXPECT_EQ(vl_cci_read_buffered(connection, out, 2), 2);
    EXPECT_EQ(std::string(out, 2), "ab");
    // The c left in the buffer comes first, then d, e and f from the socket.
    EXPECT_EQ(vl_cci_read_buffered(connection, out, 4), 4);
    EXPECT_EQ(std::string(out, 4), "cdef");
    // 16 bytes are asked for and g and h are left, so the result is 2. The next read finds nothing
    // and returns 0 at once, although the other end is still open.
    EXPECT_EQ(vl_cci_read_buffered(connection, out, 16), 2);  // never waits for more
    EXPECT_EQ(vl_cci_read_buffered(connection, out, 16), 0);
    // Only pair[1] is closed by hand; pair[0] was given to the connection and goes with it.
    vl_cci_drop_connection(connection);
    close(pair[1]);
}

}  // namespace
