@echo off
rem TIDEWATCH start file, compact installation
tw compact
