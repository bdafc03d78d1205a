// The text of assets/fonts.conf, built into the program so no file is needed at run time.
// Keep the two identical (a test compares them).
#include "gfx/font_match.h"

namespace vetrina {

// LoadConfig in gfx/font_match.cpp parses this text after the system configuration. In each alias
// the prefer list goes ahead of the requested family, in order: "Lithos Pro" tries GFS
// Neohellenic, then Linux Biolinum O, and only then its own name. Strong binding makes these names
// weigh as much as a family the caller asked for, so they aren't outranked by weaker criteria such
// as language. The raw string ends at the first )xml" sequence, so the text must not contain one;
// quotes and line breaks need no escaping.
const char kFontAliases[] = R"xml(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<!-- vetrina's font aliases: the faces the presentation names, mapped to free faces.
     Family names are compared without regard to case or blanks. -->
<fontconfig>
  <!-- Roman display capitals -->
  <alias binding="strong">
    <family>Charlemagne std</family>
    <prefer><family>Linux Libertine Display O</family><family>Linux Libertine O</family></prefer>
  </alias>
  <!-- Inscription-like capital sans -->
  <alias binding="strong">
    <family>Lithos Pro Regular</family>
    <prefer><family>GFS Neohellenic</family><family>Linux Biolinum O</family></prefer>
  </alias>
  <alias binding="strong">
    <family>Lithos Pro</family>
    <prefer><family>GFS Neohellenic</family><family>Linux Biolinum O</family></prefer>
  </alias>
  <!-- Monospace -->
  <alias binding="strong">
    <family>Lucida console</family>
    <prefer><family>DejaVu Sans Mono</family></prefer>
  </alias>
  <!-- The desktop's default faces -->
  <alias binding="strong">
    <family>MS Sans Serif</family>
    <prefer><family>DejaVu Sans</family></prefer>
  </alias>
  <alias binding="strong">
    <family>MS Shell Dlg</family>
    <prefer><family>DejaVu Sans</family></prefer>
  </alias>
  <alias binding="strong">
    <family>System</family>
    <prefer><family>DejaVu Sans</family></prefer>
  </alias>
  <alias binding="strong">
    <family>Fixedsys</family>
    <prefer><family>DejaVu Sans Mono</family></prefer>
  </alias>
  <alias binding="strong">
    <family>Courier New</family>
    <prefer><family>DejaVu Sans Mono</family></prefer>
  </alias>
</fontconfig>
)xml";

}  // namespace vetrina
