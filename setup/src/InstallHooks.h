// Registration of the Today item around installation and uninstallation.
#pragma once

#include <string>

// "HKEY_LOCAL_MACHINE\Software\Microsoft\Today\Items\OMBRIX Halvane".
extern const std::u16string kTodayItemKey;

// Installing writes the item's values, uninstalling deletes its key; either way the
// settings change is then broadcast so that the Today screen reloads its items. Answers
// the result of the broadcast.
bool register_today_item(bool install);

// Deletes the key named by a "ROOT\sub\key" path with all it holds; true when it was deleted.
bool registry_delete_key(const std::u16string& key_path);
