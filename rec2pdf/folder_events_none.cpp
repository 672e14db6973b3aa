// No word of arrivals from this system: the watcher lists the folder.
#include "folder_events.h"

bool open_events(folder_events&, const std::string&) {
  return false;
}

void wait_events(folder_events&, int, std::vector<std::string>&, bool&) {}

void close_events(folder_events&) {}
