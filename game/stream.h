// The optional background stream named in Data/stream.cfg.
#pragma once

void startStream();
// Frees the audio library (stops the stream); safe when never started.
int freeAudio();
