// The catalog commands in the main window: the window as their host, their
// entries in its File menu with the recent catalogs after them, and the
// window's command refresh, recent-list and sort hooks pointed at them.
#pragma once

class TCatalogCommands;
class TMainForm;

// Made once at start-up, after the main window; owned by the window.
TCatalogCommands* InstallCatalogCommands(TMainForm* form);
