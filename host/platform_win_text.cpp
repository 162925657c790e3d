// The host links the one Win32 helper it needs without the app library.
#include "../app/platform/win/WinText.cpp"
