// vetrina: keeping the libraries under SDL from writing to standard error.
//
//   SilenceAlsa();  // once, before the audio output is brought up
//
// ALSA's library writes a line to standard error for each step of a failed look-up (eight with no
// sound card at all) before SDL's audio reports the failure, which the program tells the user in
// a line of its own. SilenceAlsa gives ALSA's library, where the process can load it, an error
// handler that drops the lines, and keeps it loaded for as long as the process runs. Without the
// library it does nothing.
#pragma once

namespace vetrina {

void SilenceAlsa();

}  // namespace vetrina
