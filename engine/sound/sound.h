// Sound: DirectSound start-up and shut-down with the refill thread, sound handles over PCM
// buffers, loading and playing, and stream sounds refilled from their conversions.
//
// Every call returns -1 while sound is not initialised (no DirectSound object), so a
// machine without a sound device runs silently. Volumes are hundredths of a decibel
// (-10000..0) inside; the game's 0-255 volume goes through SetSoundVolume. Play types:
// 0 play and wait, 1 play in the background, 3 loop.
#pragma once

#include <cstdint>

#include "engine/files/stream.h"

struct WAVEFORMATEX;

// ---- Start-up and shut-down ----
int InitSound();
int EndSound();
int StopBackgroundMusic();
// One refill pass over the started stream sounds (the message pump's pass on a machine
// with one processor); -1 while sound is not initialised.
int RefillAllStreamSounds();
// Records the one handle that shut-down stops and deletes (kind 1 a sound handle).
int SetBackgroundSoundHandle(int handle, int kind);

// ---- Settings and handles ----
int SetSoundCreateType(int type);
int GetSoundCreateType();
int SetSoundDecoderMask(int mask);
int GetSoundDecoderMask();
// ---- Movies: set to 1 only while a Theora movie's Vorbis track is loaded ----
int SetMovieVorbisFlag(int flag);
int DeleteSoundHandle(int handle, int ignored = 0);
int DeleteAllSoundHandles(int ignored = 0);

// ---- Loading and playing ----
int LoadSoundFile(const char* path, int bufferCount, int shareWith);
int LoadSoundFileLocked(const char* path, int bufferCount, int shareWith);
int LoadSoundFromImage(const void* image, int imageBytes, int bufferCount, int shareWith);
// A new handle over the data of a loaded one: a normal handle's PCM and device memory, a
// stream's sources in memory, kept until the last handle over them is deleted. The new
// handle plays on buffers of its own and starts as a load leaves a handle (stopped at the
// start, full volume, centred, at its own rate), with the same loop points. -1 for a
// stream that decodes from an open file.
int DuplicateSoundHandle(int handle);
int LoadFileToMemory(const char* path, void** data, int* bytes);
int LoadStreamToMemory(StreamDescription* stream, void** data, int* bytes);
int BuildWavImage(void** image, int* bytes, const WAVEFORMATEX* format, int formatBytes,
                  const void* data, int dataBytes);
int PlaySoundHandle(int handle, int playType, int fromStart);
int IsSoundPlaying(int handle);
int StopSoundHandle(int handle);
int GetSoundPlayPosition(int handle);
int GetSoundPlayTime(int handle);
int SetSoundVolume(int volume, int handle);
int SetSoundVolumeDb(int volume, int handle);
int SetSoundPan(int pan, int handle);
int SetSoundFrequency(int hertz, int handle);
int SetSoundPosition(int position, int handle);
int GetSoundVolumeDb(int handle);
int GetSoundPan(int handle);
int GetSoundFrequency(int handle);
int GetSoundLengthSamples(int handle);
int GetSoundLengthMs(int handle);
int SetSoundLoopSample(int sample, int handle);
int SetSoundLoopStart(int milliseconds, int handle);
int MsToSamples(int rate, int milliseconds);
int SamplesToMs(int samples, int rate);
int ConvertToStreamSound(int handle);
// The 0-255 volume in hundredths of a decibel.
int VolumeToHundredthsDb(int volume);

// ---- Stream sounds ----
int AddSreamSound(const StreamDescription* stream, int loopCount, int handle, int kind,
                  int* mayClose, int shareWith);
int AddStreamSourceFile(const char* path, int loopCount, int handle, int kind, int shareWith);
int AddStreamSourceMemory(const void* data, int bytes, int loopCount, int handle, int kind,
                          int shareWith);
int PrimeStreamSound(int handle);
int StartStreamSound(int handle, int playType, int fromStart);
int StopStreamSound(int handle);
int IsStreamPlaying(int handle);
int RefillStreamSound(int handle);
int UpdateStreamPlayPosition(int handle, int playCursor);
int SetStreamStartByte(int position, int handle);
int GetStreamPositionBytes(int handle);
int GetStreamPositionMs(int handle);

// ---- MIDI (through MCI), soft sounds and capture: dormant facilities ----
// A MIDI handle over a copy of the data; played through the sequencer from a temporary
// file, repeating with play type 3.
int AddMidiData(const void* data, int bytes);
int PlayMidiHandle(int handle, int playType);
int GetMidiPlayState(int handle);
int PollMusicSegments();
// The sequencer's end-of-play notification (MM_MCINOTIFY).
int HandleMidiNotify();
int StopMidiHandle(int handle);
int DeleteMidiHandle(int handle);
int DeleteAllMidiHandles();
// Soft sounds: PCM data records (kind 0) and players (kind 1) that play queued frames.
int MakeSoftSound(int channels, int bits, int rate, int frames);
int MakeSoftSoundPlayer(int channels, int bits, int rate);
int AddSoftSoundPlayerData(int handle, const void* frames, int count);
int StartSoftSoundPlayer(int handle);
int DeleteSoftSound(int handle, int kind);
int DeleteAllSoftSounds();
int DeleteAllSoftSoundPlayers();
int RefillAllSoftSoundPlayers();
// Capture into a 16-bit stereo 44100 Hz WAVE file; FinishCaptureWav writes its header.
int StartCaptureWav(const char* path);
int AppendCaptureFrames(const void* frames, int count);
int FinishCaptureWav();
