@echo off
rem Group Policy logon script: brings this user's SketchUp in line with the
rem office's standard environment at each logon. Nothing is done when it
rem already matches; SketchUp is not running yet at logon, and if it is, the
rem restore waits a little and otherwise leaves everything as it was (exit 5)
rem for the next logon.
rem
rem Exit statuses are tidewell-cli's: check 0 matches, 1 differs, 3 damaged
rem archive, 4 could not check, 6 digest mismatch; restore 0 done, 1 failed
rem (everything put back), 5 SketchUp running, 6 digest mismatch.

setlocal
rem --- Set these for the office -----------------------------------------------
set "ARCHIVE=https://files.example.office/sketchup/office-2024.qvl"
set "SHA256=0000000000000000000000000000000000000000000000000000000000000000"
set "VERSION=2024"
set "PARTS=plugins,shortcuts,env"
set "CLI=%ProgramFiles%\Quorvel SketchUp Tidewell\tidewell-cli.exe"
set "FOLDER=%LOCALAPPDATA%\Quorvel SketchUp Tidewell"
rem ------------------------------------------------------------------------------

if not exist "%CLI%" exit /b 1
if not exist "%FOLDER%" mkdir "%FOLDER%"

"%CLI%" check "%ARCHIVE%" --version %VERSION% --parts %PARTS% --sha256 %SHA256% --no-progress >nul 2>&1
set "CHECKED=%ERRORLEVEL%"
if "%CHECKED%"=="0" exit /b 0
if not "%CHECKED%"=="1" exit /b %CHECKED%

"%CLI%" restore "%ARCHIVE%" --version %VERSION% --parts %PARTS% --sha256 %SHA256% ^
  --if-different --wait-for-sketchup 60 --safety-backup-dir "%FOLDER%\SafetyBackups" ^
  --log "%FOLDER%\rollout.log" --no-progress >nul 2>&1
exit /b %ERRORLEVEL%
