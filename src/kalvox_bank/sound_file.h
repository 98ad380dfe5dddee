// A WAV file written by libsndfile into an export's temporary file, every
// write through the file seam.
#pragma once

#include <sndfile.h>

class export_file;

// Null when libsndfile refuses; sf_close it as usual.
SNDFILE* open_wav(export_file& out, int rate, int channels);
