#pragma once
// `kettle verify [--resources DIR] FILE... | -`: plays each run proof again headless, as fast as
// the frames go, and prints one JSON line per proof:
//
//   {"proof":"FILE","verified":true,"score":S,"frames":F}
//   {"proof":"FILE","verified":false,"reason":"..."}
//
// With `-` the proofs come from standard input, one per line in base64 (a server's worker
// feeding it), named "stdin:N". Exit status 0 when every proof verified, 1 when one was refused,
// 2 for a mistake on the command line. Proofs are outside data: sizes, frames and events are
// bounded, and a proof that cannot be read is refused with the reason, never a crash or a hang.
// `defaultResources`: the game's files when --resources is not given.
int runVerifyCommand(int argc, const char* const argv[], const char* defaultResources);
