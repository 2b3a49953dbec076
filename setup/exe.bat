@echo off
rem Starts the setup wizard again from this folder after the driver stage.
rem The second word on its command line puts it in restart mode, where it
rem opens on the output device test.
cd /d "%~dp0"
start "" VelmoraInstaller.exe restart
