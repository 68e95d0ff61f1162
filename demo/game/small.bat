@echo off
rem VELORA TRACKSTAR start file, small installation
vr small
