@echo off
rem Builds, installs into out\install\<preset>, brings Qt's run-time files next to the program
rem and the app library, and makes the installer. Run from a Developer Command Prompt with Qt's
rem bin folder and NSIS on PATH. Usage: packaging\windows\deploy.cmd windows-msvc DAEMON_FOLDER
setlocal
set PRESET=%1
if "%PRESET%"=="" set PRESET=windows-msvc
set DAEMON=%2
cmake --preset %PRESET% -DORVANE_DAEMON_DIR=%DAEMON% || exit /b 1
cmake --build --preset %PRESET% || exit /b 1
set ROOT=%~dp0..\..\out\install\%PRESET%
windeployqt --release --no-translations --dir "%ROOT%" "%ROOT%\orvane.exe" "%ROOT%\data\app.so" || exit /b 1
makensis /DSOURCE="%ROOT%" /DVERSION=1.0.5 "%~dp0orvane.nsi" || exit /b 1
