~Version Information
 VERS.                          1.20:CWLS log ASCII Standard -VERSION 1.20
 WRAP.                            NO:Multiple lines per depth step

# File created by OLMA Quendaline Vantrel
# https://quendaline.example
# Software version: 1.2.3
# Project:Survey A
# Task:	Line 1
# 2026-05-14 14:30:00

~Well Information
# MNEM.UNIT       Data Type    Information
# ---------    -------------   ------------------------------
 STRT.M                           10:START DEPTH
 STOP.M                          7.5:STOP DEPTH
 STEP.M                         -0.5:STEP
 NULL.M                   -999.25000:NULL VALUE
 COMP.                       COMPANY:
 WELL.                          WELL:
  FLD.                         FIELD:
  LOC.                      LOCATION:
 PROV.                      PROVINCE:
 CNTY.                        COUNTY:
 STAT.                         STATE:
 CTRY.                       COUNTRY:
 SRVC.               SERVICE COMPANY:
 DATE.                      LOG DATE:2026-05-14 14:30:00
  UWI.                UNIQUE WELL ID:
  APU.                    API NUMBER:
# ----------------------------------------------------

~Curve Information
# MNEM.UNIT		Curve Description
# --------------------------------------
 DEPT.m                             :Depth
 Temp.DEGC                          :Tempertature
   SP.V                             :Spontaneous Potential
   SN.OHMM                          :Short Normal
 SNIP.msec                          :Short Normal IP
   LN.OHMM                          :Long Normal Resisitivity
 LNIP.msec                          :Long Normal IP
   LL.OHMM                          :Long Lateral  Resisitivity
 LLIP.msec                          :Long Lateral  IP
FLUID.OHMM                          :Fluid Resisitivity

~ASCII Log data section
  10.00      9.25000   -999.25000    120.50000      0.80000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
   9.50   -999.25000   -999.25000   -999.25000   -999.25000    130.25000      0.80000   -999.25000   -999.25000   -999.25000
   9.00   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
   8.50   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000
   8.00   -999.25000   -999.25000     99.12500      0.80000   -999.25000   -999.25000   1234.56780      0.80000   -999.25000
   7.50   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000   -999.25000     15.00000
