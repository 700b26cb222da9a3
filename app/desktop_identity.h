#pragma once

/// Ties the running bridge to its desktop entry: the entry's name, and its icon as
/// the icon of every window. Needs the application object.
void applyDesktopIdentity();
