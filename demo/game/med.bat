@echo off
rem VELORA TRACKSTAR start file, medium installation
vr med
