// Word from the system of files that arrive in a folder: on Linux through
// inotify (folder_events_inotify.cpp), elsewhere none (folder_events_none.cpp),
// where the watcher lists the folder instead. The build chooses the file.
#pragma once

#include <string>
#include <vector>

struct folder_events {
  int fd = -1;
};

// Starts watching `folder` for files closed after writing and files moved
// in. False when the system gives no such word (the watcher then lists).
bool open_events(folder_events& e, const std::string& folder);
// Waits up to `ms` milliseconds (less when a stop is requested) and adds the
// names of the files that arrived to `names`. Sets `overflow` when the system
// dropped some: the folder must then be listed.
void wait_events(folder_events& e, int ms, std::vector<std::string>& names, bool& overflow);
void close_events(folder_events& e);
