/*
 * Brings the browser from the bare command line to a running main loop. The arguments are first
 * scanned by hand, because the fallback resources have to be chosen before the toolkit opens the
 * display; the toolkit then fills vl_resources, from which the later steps take their settings.
 * The handlers for a lost server and for end signals are armed only once the saved state is
 * loaded, and the first window opens from a timer inside the loop. A crash writes a prepared text
 * and aborts, while a fatal X error goes through the orderly exit.
 */
#include "app/vl_startup.h"
#include "app/vl_process.h"
#include "app/vl_memory.h"

#include "access/HTFWriter.h"
#include "access/HTFormat.h"
#include "access/HTGopher.h"
#include "access/HTInit.h"
#include "access/HTTP.h"
#include "access/HTTelnet.h"
#include "access/HTWSRC.h"
#include "platform/Platform.h"
#include "xmx/Xmx.h"
#include "app/vl_bridge.h"
#include "app/cci/vl_cci.h"
#include "app/cci/vl_cci_toolkit.h"
#include "app/cci/vl_cci_windows.h"
#include "app/vl_child.h"
#include "app/vl_end_signals.h"
#include "access/HText.h"
#include "access/HTTCP.h"
#include "app/history/vl_global_history.h"
#include "app/history/vl_hotlist.h"
#include "app/history/vl_personal_annotations.h"
#include "app/images/DecodedImage.h"
#include "app/images/vl_x_image_errors.h"
#include "app/vl_resources.h"
#include "app/vl_url.h"
#include "app/vl_version.h"
#include "app/windows/vl_file_error.h"
#include "app/windows/vl_hotlist_window.h"
#include "app/windows/vl_window.h"

#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <Xm/Display.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <netdb.h>
#include <string_view>
#include <unistd.h>

// Set at the end of vl_toolkit_startup, when the toolkit's options are gone from the list, and
// read by vl_open_first_window when its timer fires.
int vl_remaining_argc = 0;
char** vl_remaining_argv = nullptr;

vl_prescan_result vl_prescan_arguments(int argc, char** argv) {
    vl_prescan_result scan;
    for (int i = 1; i < argc; ++i) {
        // A null entry is read as an empty string, which matches no option; a string_view must not
        // be built from a null pointer.
        const std::string_view arg = argv[i] ? argv[i] : "";
        if (arg == "-mono") {
            scan.colour = false;
            scan.colour_forced = true;
        }
        if (arg == "-color") {
            scan.colour = true;
            scan.colour_forced = true;
        }
        if (arg == "-nd") scan.no_fallbacks = true;
        // The index moves past the value, so a display name spelled like an option is not taken
        // for one: "-display -mono" sets the name to "-mono" and leaves the colour choice alone. A
        // last "-display" with nothing after it is passed over.
        if (arg == "-display" && i + 1 < argc) scan.display_name = argv[++i];
    }
    return scan;
}

void vl_probe_display_colour(vl_prescan_result& scan) {
    if (scan.colour_forced) return;
    // A null name makes XOpenDisplay use $DISPLAY, so the probe also works without "-display".
    // This connection serves the probe alone; vl_toolkit_startup opens its own later.
    Display* display = XOpenDisplay(scan.display_name);
    if (!display) return;
    // A depth of 1 gives false and so the monochrome list; a depth of 24 gives true.
    scan.colour = DefaultDepth(display, DefaultScreen(display)) > 1;
    XCloseDisplay(display);
}

char** vl_choose_fallbacks(const vl_prescan_result& scan) {
    if (scan.no_fallbacks) return nullptr;
    return vl_fallback_resources(scan.colour);
}

std::string vl_pick_machine_name(const std::string& short_name, const std::string& full_name) {
    // For "host" and "host.domain" the sizes are 4 and 11, so the full name is taken. Equal sizes
    // or an empty full name give the short one.
    return full_name.size() > short_name.size() ? full_name : short_name;
}

// The official name of `host` from the resolver, or empty.
static std::string officialName(const std::string& host) {
    addrinfo hints{};
    // With AI_CANONNAME the resolver puts the official name into the first entry of the list,
    // which is why the other entries are not looked at.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    std::string name = found->ai_canonname ? found->ai_canonname : "";
    freeaddrinfo(found);
    return name;
}

void vl_find_machine_name() {
    const std::string short_name = platform::hostName();
    std::string full_name = short_name;
    // A configured fullHostname comes first and spares the lookup, which can block while the
    // resolver waits for an answer. A lookup that yields nothing leaves the full name equal to the
    // short one.
    if (vl_resources.fullHostname) {
        full_name = vl_resources.fullHostname;
    } else if (!vl_resources.gethostbynameIsEvil) {
        if (std::string official = officialName(short_name); !official.empty())
            full_name = std::move(official);
    }
    // The old name is released here, so vl_machine_name may only ever hold null or memory that
    // std::free accepts, not a literal.
    std::free(vl_machine_name);
    vl_machine_name = vl_copy(vl_pick_machine_name(short_name, full_name).c_str(), "vl_startup");
}

bool vl_settle_directories() {
    // getenv returns a pointer into the environment, so the record borrows this string and it must
    // not be freed. Without the variable the field stays null.
    if (!vl_resources.tmpDirectory) vl_resources.tmpDirectory = std::getenv("TMPDIR");
    if (!vl_resources.docsDirectory) {
        const char* env = std::getenv("VARLIN_DOCS_DIRECTORY");
        vl_resources.docsDirectory = const_cast<char*>(env ? env : vl_default_docs_directory());
    }
    // $VARLIN_DOCS_DIRECTORY set to an empty value is taken as it is and gives false here. The
    // test looks at the text alone, not at the disk.
    return *vl_resources.docsDirectory != '\0';
}

std::string vl_pid_file_path() { return vl_home_file_path(".varlinpid"); }

bool vl_write_pid_file() {
    const std::string path = vl_pid_file_path();
    if (path.empty()) return false;
    // For process 1234 the file holds "1234" and a newline.
    return platform::replaceFileAtomically(path, std::to_string(getpid()) + "\n");
}

const std::string& vl_crash_message() {
    // Built on the first call, which vl_install_crash_handler makes, so that no string is put
    // together inside the signal handler.
    static const std::string message =
        std::string("\nCongratulations, you have found a bug in\n") + "Telk Varlin " + vl_app_version +
        " on Unknown Platform.\n\n" + "If a core file was generated in your directory,\n" +
        "please run 'dbx Varlin' (or 'dbx /path/Varlin' if the\n"
        "Varlin executable is not in your current directory)\nand then type:\n" +
        "  dbx> where\n" + "and mail the results, and a description of what you were doing at the time,\n" +
        "to " + vl_feedback_address + ".  We thank you for your support.\n\n" +
        "...exiting Telk Varlin now.\n\n";
    return message;
}

// The handler may run at any point, so it only writes the text made beforehand.
static const char* crashText = nullptr;
static size_t crashLength = 0;

void vl_crash_handler(int) {
    size_t written = 0;
    // write may take only part of the text, so each round goes on from the offset reached. An
    // error or a count of 0 ends the loop, and the abort follows whether or not the whole message
    // got out.
    while (crashText && written < crashLength) {
        const ssize_t n = write(STDERR_FILENO, crashText + written, crashLength - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    vl_reset_signals_and_abort();
}

void vl_reset_signals_and_abort() {
    // With the default actions back, another of these signals ends the process instead of entering
    // vl_crash_handler again.
    for (const int number : platform::crashSignals()) signal(number, SIG_DFL);
    std::abort();
}

void vl_install_crash_handler() {
    // Pointer and length are set before the first sigaction call, since the handler may run as
    // soon as it is registered.
    crashText = vl_crash_message().data();
    crashLength = vl_crash_message().size();
    struct sigaction action {};
    action.sa_handler = vl_crash_handler;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the handler is entered, so a second fault of the
    // same kind does not start the handler anew.
    action.sa_flags = SA_RESETHAND;
    for (const int number : platform::crashSignals()) sigaction(number, &action, nullptr);
    platform::ignoreBrokenPipes();
}

vl_first_documents vl_choose_first_documents(int argc, char** argv) {
    vl_first_documents docs;
    // The environment variable overrides the resource; with neither set, the home document stays
    // empty.
    if (const char* env = std::getenv("WWW_HOME"))
        docs.home = env;
    else if (vl_resources.homeDocument)
        docs.home = vl_resources.homeDocument;
    if (argc > 1 && argv[1] && *argv[1]) docs.start = argv[1];
    for (std::string* doc : {&docs.home, &docs.start}) {
        // A ':' anywhere counts as the mark of a URL, so such text is passed on unchanged, as is
        // an empty one. What remains is treated as a path.
        if (doc->empty() || doc->find(':') != std::string::npos) continue;
        char* url = vl_path_to_file_url(doc->c_str());
        *doc = url;
        std::free(url);
    }
    return docs;
}

void vl_hand_settings_to_library() {
    HTAppName = vl_app_name;
    HTAppVersion = vl_app_version;
    twirlIncrement = vl_resources.twirlIncrement;

    // The personal type files live in the real home directory; without one
    // none is read (the paths are then empty).
    static std::string personalMailcap, personalMimeTypes;
    // The strings are static because the library is given their c_str() pointers, which must stay
    // valid after this function returns. A null resource gives an empty path.
    personalMailcap = vl_home_file_path(vl_resources.personalTypeMap);
    personalMimeTypes = vl_home_file_path(vl_resources.personalExtensionMap);
    useDefaultTypeMap = vl_resources.useDefaultTypeMap;
    globalTypeMap = vl_resources.globalTypeMap;
    personalTypeMap = personalMailcap.c_str();
    useDefaultExtensionMap = vl_resources.useDefaultExtensionMap;
    globalExtensionMap = vl_resources.globalExtensionMap;
    personalExtensionMap = personalMimeTypes.c_str();
    uncompressCommand = vl_resources.uncompressCommand;
    gunzipCommand = vl_resources.gunzipCommand;
    xtermCommand = vl_resources.xtermCommand;
    tweakGopherTypes = vl_resources.tweakGopherTypes;
    maxWaisResponses = vl_resources.maxWaisResponses;
    // Kilobytes become bytes, and a setting below 1 counts as 1, so the limit is at least 1024.
    // The product is formed in long long: 4194304 kilobytes give 4294967296, more than a 32-bit
    // int holds.
    HTDocumentLimit = std::max(1LL, static_cast<long long>(vl_resources.maxDocumentSize)) * 1024LL;
    // A negative setting counts as 0, which means no time limit.
    HTLoadTimeout = std::max(0, vl_resources.loadTimeout);
}

void vl_remove_stale_replacement_files() {
    std::vector<std::string> directories{platform::homeDirectory()};
    // Skips empty paths and directories already in the list, so that adding the same folder for
    // several files does not clean it repeatedly.
    auto add = [&directories](const std::string& directory) {
        if (!directory.empty() &&
            std::find(directories.begin(), directories.end(), directory) == directories.end())
            directories.push_back(directory);
    };
    // The folders of the files saved there, which a name with a '/' may put
    // below the home directory, and the annotation directory itself.
    for (const char* name : {vl_resources.globalHistoryFile, vl_resources.defaultHotlistFile}) {
        const std::string path = vl_home_file_path(name);
        // Under the home directory /home/u, the name "history" leads to /home/u, which is already
        // listed, while "notes/history" adds /home/u/notes. A null name gives an empty path
        // without a slash and adds nothing.
        const size_t slash = path.rfind('/');
        if (slash != std::string::npos) add(path.substr(0, slash));
    }
    add(vl_home_file_path(vl_resources.personalAnnotationDirectory));
    for (const std::string& directory : directories) platform::removeStaleReplacementFiles(directory);
}

// What the orderly exit writes: the hotlist, the global history (when in use)
// and the annotation log.
static void saveOnExit() {
    // The program is ending, so what could not be written is told on standard error.
    vl_hot_save_and_report(nullptr);
    if (vl_resources.useGlobalHistory && !vl_global_history_save()) {
        // Kept at once, because the calls that follow may change errno before the report uses it.
        const int error = errno;
        const char* path = vl_global_history_path();
        vl_report_save_error(nullptr, "Global History", path ? path : "", error);
    }
    if (!vl_write_pan_log()) vl_report_save_error(nullptr, "Annotation Log", vl_pan_failed_path(), errno);
}

bool vl_load_start_up_state() {
    vl_set_exit_saves(saveOnExit);
    vl_resources.annotationServer = nullptr;
    vl_hand_settings_to_library();
    // The same conversion as for the document limit: at least one kilobyte, then turned into
    // bytes.
    vl_set_image_byte_limit(std::max(1L, static_cast<long>(vl_resources.maxInlinedImageSize)) * 1024L);
    vl_find_machine_name();
    // Leaving here means that neither the hotlist, the history nor the annotation log has been
    // read yet.
    if (!vl_settle_directories()) return false;
    // Done before this run's first save, so what is found was not left by this process.
    vl_remove_stale_replacement_files();
    if (vl_resources.useGlobalHistory)
        vl_global_history_open();
    else
        vl_history_clear_table();
    vl_hot_init();
    vl_hot_save_and_report(nullptr);
    vl_init_personal_annotations();
    vl_write_pid_file();
    return true;
}

int vl_x_error_handler(Display* display, XErrorEvent* event) {
    // A picture that the server cannot make or show costs that picture only.
    if (vl_x_image_error_absorbed(display, *event)) return 0;
    XUngrabPointer(display, CurrentTime);
    if (event->error_code == BadAlloc) return 0;
    // Both the error and the request must match; a BadAccess from another request is still fatal.
    if (event->error_code == BadAccess && event->request_code == X_FreeColors) return 0;
    char text[128] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X Error: %s\n", text);
    std::fprintf(stderr, "  Major Opcode:  %d\n", event->request_code);
    vl_exit_program_with_status(1);
}

int vl_x_io_error_handler(Display*) {
    // Xlib ends the program once this returns, and nothing can be shown any
    // more: the files are written here, then the program ends with a failure.
    std::fputs("Varlin: the connection to the X server is lost; saving and exiting.\n", stderr);
    vl_exit_program_with_status(1);
}

// A timer of no delay: the first window opens from inside the main loop, after
// everything start-up arms, as soon as the loop first runs; any wait here would
// only put off the first paint.
void vl_schedule_first_window() { XtAppAddTimeOut(vl_app_context, 0, vl_open_first_window, nullptr); }

void vl_open_first_window(XtPointer, XtIntervalId*) {
    const vl_first_documents docs = vl_choose_first_documents(vl_remaining_argc, vl_remaining_argv);
    std::free(vl_home_document);
    std::free(vl_start_document);
    vl_home_document = vl_copy(docs.home.c_str(), "vl_startup");
    // Null stands for "no start document" and makes the call below fall back to the home document.
    vl_start_document = docs.start.empty() ? nullptr : vl_copy(docs.start.c_str(), "vl_startup");
    XmxArgAdd(XmNwidth, vl_resources.defaultWidth);
    XmxArgAdd(XmNheight, vl_resources.defaultHeight);
    if (vl_resources.initialWindowIconic) XmxArgAdd(XmNiconic, True);
    vl_window_open_url(vl_app_shell, vl_start_document ? vl_start_document : vl_home_document, nullptr);
    // CCI requests that came before the window waited for it.
    vl_cci_browser_ready();
}

void vl_toolkit_startup(int argc, char** argv) {
    vl_prescan_result scan = vl_prescan_arguments(argc, argv);
    vl_probe_display_colour(scan);

    XmxLayerInit();
    XtToolkitInitialize();
    vl_app_context = XtCreateApplicationContext();
    // The fallbacks have to reach the context before XtOpenDisplay, which builds the resource
    // database from them when it finds no application defaults file.
    if (char** fallbacks = vl_choose_fallbacks(scan)) XtAppSetFallbackResources(vl_app_context, fallbacks);
    // With a null name the toolkit itself looks for "-display" and then $DISPLAY. It takes the
    // options it knows out of argv and lowers argc, which leaves the document argument for later.
    vl_display =
        XtOpenDisplay(vl_app_context, nullptr, nullptr, "Varlin", vl_options, vl_option_count, &argc, argv);
    // A server whose only client was the colour probe resets when the probe
    // leaves and refuses connections for a moment.
    for (int tries = 0; !vl_display && !scan.colour_forced && tries < 20; ++tries) {
        // Up to 20 more tries with 100 ms before each, so about two seconds at the longest. After
        // "-mono" or "-color" no probe has run and the loop is skipped.
        usleep(100 * 1000);
        vl_display = XtOpenDisplay(vl_app_context, nullptr, nullptr, "Varlin", vl_options, vl_option_count,
                                   &argc, argv);
    }
    if (!vl_display) {
        std::fprintf(stderr, "Varlin: cannot open the display %s\n", XDisplayName(scan.display_name));
        // A plain exit is enough, since no exit saves are registered at this point.
        std::exit(1);
    }
    Arg args[1];
    // With this off, XtRealizeWidget below creates the shell's window without mapping it.
    XtSetArg(args[0], XmNmappedWhenManaged, False);
    vl_app_shell = XtAppCreateShell(nullptr, "Varlin", applicationShellWidgetClass, vl_display, args, 1);

    XVisualInfo wanted{};
    // The class is read through XGetVisualInfo because Xlib treats Visual as opaque. If no entry
    // is found, vl_visual_class keeps its value.
    wanted.visualid = XVisualIDFromVisual(DefaultVisual(vl_display, DefaultScreen(vl_display)));
    int count = 0;
    if (XVisualInfo* info = XGetVisualInfo(vl_display, VisualIDMask, &wanted, &count)) {
        vl_visual_class = info->c_class;
        XFree(info);
    }

    // Replaces the built-in defaults in vl_resources, so code above this call must not count on
    // the user's settings.
    XtGetApplicationResources(vl_app_shell, &vl_resources, vl_resource_list, vl_resource_count, nullptr, 0);
    XSetErrorHandler(vl_x_error_handler);
    vl_install_bridge();
    if (!vl_load_start_up_state()) {
        std::fputs("fatal error: nonexistent docs directory\n", stderr);
        // Ends without the exit saves: the user's files have not been read, and saving now would
        // write state that never came from them.
        std::exit(255);
    }
    // From here on an end writes the files just read, so it must run in order.
    XSetIOErrorHandler(vl_x_io_error_handler);
    vl_catch_end_signals(vl_app_context);

    // A null argument brings back Xlib's default error handler while the form is made; the
    // browser's own handler is set again right after.
    XSetErrorHandler(nullptr);
    Widget form = XmxFormCreate(vl_app_shell);
    XSetErrorHandler(vl_x_error_handler);
    Widget label = XmCreateLabelGadget(form, const_cast<char*>("blargh"), nullptr, 0);
    XmString text =
        XmStringCreateLtoR(const_cast<char*>("Telk Varlin"), const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
    XtVaSetValues(label, XmNlabelString, text, nullptr);
    // The label keeps its own copy of the compound string, so this one is released here.
    XmStringFree(text);
    XtManageChild(label);
    XmxLastWidgetSet(label);

    vl_busy_cursor = XCreateFontCursor(vl_display, XC_watch);
    XtRealizeWidget(vl_app_shell);
    vl_remaining_argc = argc;
    vl_remaining_argv = argv;
    vl_watch_children(vl_app_context);
    vl_cci_use_windows();
}

void vl_gui_startup(int argc, char** argv) {
    vl_toolkit_startup(argc, argv);
    // This only arms the timer. The CCI port below is therefore set up before the first window
    // opens, and vl_open_first_window then tells CCI that the browser is ready.
    vl_schedule_first_window();
    // Ports below 1024 are reserved for privileged processes and 65535 is the highest there is, so
    // a setting of 0 or 1023 starts no server.
    if (vl_resources.cciPort >= 1024 && vl_resources.cciPort <= 65535)
        vl_cci_start_listening(vl_app_shell, vl_resources.cciPort);
    XtAppMainLoop(vl_app_context);
    // Reached only when the main loop returns; the function is declared noreturn and must not fall
    // off its end.
    std::exit(0);
}
