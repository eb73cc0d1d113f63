// What the settings store needs from windows that sit above it. The main
// window and the font code install these when they exist.
#pragma once

#include "settings/Settings.h"

#include <cstdint>
#include <functional>
#include <vector>

// The items of the main toolbar in their designed order: a button's Tag
// (1..254), 0 for a separator. Used to build the layout when none is stored
// and to check stored layouts against the real buttons. Unset: no toolbar
// known, stored layouts are taken as they are.
void SetMainToolbarDesign(std::vector<uint8_t> items);
const std::vector<uint8_t>& MainToolbarDesign();

// The default font of a slot (the system's icon-title font for the tree
// and the list, the toolkit's default font otherwise). Unset: an empty name
// and height 0, meaning "the default font".
void SetDefaultFontProvider(std::function<TFontSetting(int slot)> provider);
TFontSetting DefaultFont(int slot);

// The font of a slot as windows use it: the stored font when the user chose
// one, else the slot's default.
TFontSetting GetFontSetting(int slot);
