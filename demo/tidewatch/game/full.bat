@echo off
rem TIDEWATCH start file, full installation
tw full
