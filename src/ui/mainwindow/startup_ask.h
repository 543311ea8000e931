// startup_ask.h: whether the start-up may ask its modal questions (the new
// project wizard, the welcome screen) when no project is named.
// Thread rule: GUI thread; set before the main window is built.
#pragma once

// True by default; the start-up never asks on a platform without a screen.
// A test program on a virtual display sets it false: nobody answers there.
extern bool MW_AskAtStartup;
