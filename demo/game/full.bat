@echo off
rem VELORA TRACKSTAR start file, full installation
vr full
