// The few services the browser needs from its operating system, kept behind one
// interface so that the rest of the code never asks the platform directly.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Exit status when the socket interface is missing at start-up.
constexpr int kNoSocketInterfaceStatus = 30;

// True when the TCP/IP socket interface can be used. Linux always has one.
bool socketInterfacePresent();

// Writing to a socket whose peer went away must give EPIPE, never end the program.
void ignoreBrokenPipes();

// The user's home directory: $HOME when set and not empty, else the password
// database entry of the real user. Empty when neither is known: callers then
// keep nothing rather than write into a shared directory.
std::string homeDirectory();

// The directory for temporary files: the configured one when given, else
// $TMPDIR, else "/tmp". Never ends in '/' unless it is "/".
std::string temporaryDirectory(const char* configured = nullptr);

// Makes a new file with mode 0600 in `directory` (temporaryDirectory() when
// empty) whose name starts with `prefix` and ends with `suffix`. Returns the open
// descriptor and stores the path, or returns -1 with errno set.
int makeTemporaryFile(std::string& path, const std::string& directory = "",
                      const std::string& prefix = "varlin", const std::string& suffix = "");

// Same, but closes the file at once and returns only its name (empty on failure).
// The file exists, so no other process can take the name.
std::string makeTemporaryName(const std::string& directory = "", const std::string& prefix = "varlin",
                              const std::string& suffix = "");

// Writes `data` to `path` through a temporary file in the same directory that is
// renamed into place, so a failed write never loses the old file. Mode 0600.
// Returns true on success; on failure errno tells why and nothing is left behind.
// The temporary file is named ".varlin-new-<host>-<pid>-XXXXXX", so that a
// program killed while writing leaves a name that tells whose it was.
bool replaceFileAtomically(const std::string& path, const std::string& data);

// The prefix of replaceFileAtomically's temporary files made by this process.
std::string replacementFilePrefix();

// Writes `data` to `path` as a user's save does, through a temporary file beside
// it renamed into place, so a failed write leaves neither a partial file nor a
// changed old one. A link is followed to the file it names; an existing file keeps
// its permissions and owner, a new one gets those the umask allows. A target that
// is not a regular file (a device, a pipe), or a file the user may write in a
// folder they may not, is written in place. True on success; on failure errno
// tells why.
bool saveFileAtomically(const std::string& path, const std::string& data);

// The name a file that cannot be read is kept under: "<path>.bad", or
// "<path>.bad.1", "<path>.bad.2", ... when that is taken already.
std::string asideName(const std::string& path);
// Renames `path` to asideName(path), so that it is kept rather than written
// over. True when it was moved or is not there; false with errno set otherwise.
bool keepFileAside(const std::string& path);

// Removes from `directory` the temporary files that replaceFileAtomically left
// when its process was killed: those of this host whose process no longer runs,
// and those of the older form without host and process (".varlin-new-XXXXXX")
// untouched for an hour. Files of processes still running, of other hosts (a
// home shared over the network) and every other file stay. Returns how many were
// removed.
int removeStaleReplacementFiles(const std::string& directory);

// The fatal signals for which the crash handler is installed.
std::vector<int> crashSignals();

// Quotes `text` for a POSIX shell: the result is one word that stands for exactly
// the bytes of `text`.
std::string shellQuote(const std::string& text);

// Runs the program named by the first word of `command` (words separated by
// blanks, no shell) with those words and then `arguments` as its arguments, and
// waits for it. True when it exited with status 0. With `maxFileBytes` above 0
// no file the program writes may grow beyond that many bytes (the program fails
// when it tries).
bool runProgram(const std::string& command, const std::vector<std::string>& arguments,
                long long maxFileBytes = 0);
// As runProgram, but gives the program's exit status: 0 to 255, 127 when it
// could not be executed (as a shell says of a command it cannot find), -1 when
// it could not be started or was ended by a signal.
int runProgramStatus(const std::string& command, const std::vector<std::string>& arguments,
                     long long maxFileBytes = 0);

// Hands memory that has been freed back to the system (a large document leaves
// its many small records behind in the heap otherwise).
void returnFreeMemory();

// The name of the host this program runs on ("localhost" when unknown).
std::string hostName();

}  // namespace platform
