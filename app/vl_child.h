// The registry of external programs whose end matters to the browser (the
// editor of Edit Source, for one). Each record names the function to run when
// the child ends and a datum for it. Ended children are reaped from the
// toolkit's main loop: a SIGCHLD handler only writes a byte to a pipe that the
// loop watches, and the reaper then collects the registered children that have
// ended, drops their records and runs their callbacks. A record never outlives
// the reaping of its process, so no signal ever reaches a reused pid.
#pragma once

#include <X11/Intrinsic.h>
#include <sys/types.h>

typedef void (*vl_child_callback)(void* datum);

struct vl_child {
    pid_t pid;
    vl_child_callback exit_callback;  // may be null
    void* datum;                      // owned by the registering code
};

// Creates the empty registry and starts listening for SIGCHLD. Called once by
// the program's main entry, before the user interface.
void vl_init_child_list();
// Registers a started child. When no memory is left it writes "Out of Memory\n"
// to standard error and records nothing.
void vl_add_child(pid_t pid, vl_child_callback exit_callback, void* datum);
// The record of `pid`, or null (also once the child has been reaped).
vl_child* vl_find_child(pid_t pid);
// Asks every registered child to end: a first pass sends SIGHUP, a second SIGTERM.
void vl_kill_children();

// The descriptor that becomes readable when some child may have ended; -1
// before vl_init_child_list.
int vl_child_reap_fd();
// Collects every registered child that has ended: its record is removed, then
// its callback runs with its datum. Returns how many were collected. Children
// that were never registered are left to whoever started them.
int vl_reap_children();
// While an exit callback runs: the exit status of its child (0 to 255), or -1
// when the child was ended by a signal or its status is unknown. -1 at other times.
int vl_child_exit_status();
// Has the toolkit call vl_reap_children whenever a child ends.
void vl_watch_children(XtAppContext context);
