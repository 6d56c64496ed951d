// The FTP client: the load function of "ftp" URLs, and of "file" URLs that name
// another host. It logs in on a control connection (anonymously unless the URL
// names a user), opens a listening data socket and announces it with PORT, asks
// for binary type, and then retrieves the file the URL's path names and pushes
// it through the stream stack; when the path is a directory it lists it instead
// and writes the listing, with icons and a parent link, into a new text buffer.
//
// One transfer at a time: the connections are module state (-1 when closed) and
// all three are closed before a load returns.
#pragma once

#include "access/HTAccess.h"

#include <string>
#include <string_view>

// The longest a reply line grows before the rest counts as the next line.
constexpr std::size_t HTFTPLineLength = 1024;
// How long a load waits for the server to connect back to the data port, in
// milliseconds (the interrupt is polled meanwhile); tests shorten it.
extern int HTFTPDataTimeoutMs;
// The word that stands for the user in the anonymous password when "USER" is
// not set (or is no plain word).
extern const char* const HTFTPDefaultUser;

// The load function: HT_LOADED, HT_INTERRUPTED, HT_NOT_LOADED when the server
// refused (a reply of the wrong class, no data connection, an aborted transfer,
// no conversion), HT_ERROR or the connection error of HTDoConnect otherwise.
int HTFTPLoad(const char* address, HTParentAnchor* anchor, HTAtom* format_out, HTStream* sink);

// Connects to the URL's host and logs in: the control socket, or -1 (no URL, a
// refused URL, login refused), HT_INTERRUPTED or the error of HTDoConnect.
int HTFTP_getConnection(const char* url);
// Sends `command` (when not null) on the control connection and reads one whole
// reply: its code divided by 100 (1 to 5; 0 for a reply without a valid code),
// -99 without a control connection, -1 when sending or reading fails or the
// server says 421 (the control connection is then closed), HT_INTERRUPTED.
int HTFTP_response(const char* command);
// The last reply line read, at most HTFTPLineLength characters.
const char* HTFTP_responseText();
// A new listening socket for the data connection, announced by the PORT command
// it prepares; the socket, or -1.
int HTFTP_getPort();
// Closes the listening socket.
void HTFTP_closeMaster();
// The next byte of the data connection (0-255), or -1 at the end of the data, on
// an error or an interrupt.
int HTFTP_nextDataChar();

// Reads one reply a byte at a time (carriage returns already dropped): the lines
// of a multi-line reply up to the one that closes it, each line cut after
// HTFTPLineLength characters.
class HTFTPReplyReader {
public:
    // Takes the next byte; true once the reply is complete.
    bool put(unsigned char c);
    // The reply code (0 when the reply carried none), once complete.
    int code() const { return code_; }
    // The line being read, or the last line once complete.
    const std::string& line() const { return line_; }
    void reset();

private:
    bool lineEnds();
    std::string line_;
    int code_ = 0;
    bool firstLine_ = true;
    bool multiLine_ = false;
};

// The listing page, piece by piece, for the directory with URL path `path`:
// its heading, the link to its parent (empty for the root) and the entry for
// one line of a LIST reply (empty for a line that describes no file).
std::string HTFTP_listingHead(std::string_view path);
std::string HTFTP_parentEntry(std::string_view path);
std::string HTFTP_listingEntry(std::string_view line, std::string_view path);

// The directory above a URL path; trailing slashes do not count, so the parent
// of "/pub/" is "/". Empty for the root.
std::string HTFTP_parentOf(std::string_view path);
