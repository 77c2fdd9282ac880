#pragma once
// How every program of ours takes the signals a failed write raises. A write to a pipe or socket whose reader hung
// up raises SIGPIPE; a write past the process's file-size limit (`ulimit -f`, which sandboxes and service managers
// often set) raises SIGXFSZ. Either would end the program by default, in the middle of the write, leaving a log
// record or a state file cut off. Ignored, the write answers an error instead (EPIPE, EFBIG), which the writer
// handles as it handles a full disk: the record is cut back off, the state file keeps its last whole content.

namespace voro {

// Call first thing in main, before anything is written.
void treat_write_signals_as_errors();

}  // namespace voro
