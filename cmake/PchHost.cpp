// The host of a precompiled header (cmake/TikoraTargets.cmake): a target
// needs one source for its header to be built.
