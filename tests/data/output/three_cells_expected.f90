! Writes the expected balance and result files of the three-cell run of
! tests/output/postpare_files_test.cpp with the program's format texts and the
! hand-computed masses:  gfortran three_cells_expected.f90 && ./a.out
program gen
  implicit none
  character(len=20) :: sn, cn, ln
  integer :: it, ix
  double precision :: m0c(2), cd1(3), cd2(3), cdiff1, cdiff2, red1
  sn = 'Tensid A'; cn = 'Naphthalin'; ln = 'Quarz'
  m0c = (/0.5d0, 0.0d0/)
  cd1 = (/1.375d0, 0.375d0, 0.125d0/)
  cd2 = (/1.875d0, 0.875d0, 0.625d0/)
  ! ---------------- .ba1
  open(14, file='exp.ba1', status='replace')
  write(14,'(/," Overall Mass Balance for entire column:")')
  write(14,'(" ---------------------------------------")')
  write(14,'(/," -> mass fluxes & mass in column")')
  write(14,'("    (2 lines per compound: line 1 = step"," , line 2 =cumulated",/)')
  write(14,'("  time         label of           mass-","       mass-       degraded     total      balance")')
  write(14,'(" step #        component          input","      output         mass       mass      error in %")')
  write(14,'(/)')
  write(14,'(1x,i5,1x,a20)') 0, sn
  write(14,'(1x,i5,1x,a20,27x,e12.5)') 0, sn, 3.75d0
  write(14,'(1x,i5,1x,a20)') 0, cn
  write(14,'(1x,i5,1x,a20,27x,e12.5)') 0, cn, 4.875d0
  ! step 1
  write(14,'(/)')
  write(14,'(1x,i5,1x,a20,2(1x,e12.5))') 1, sn, 0d0, 0d0
  write(14,'(1x,i5,1x,a20,4(1x,e12.5))') 1, sn, 0d0, 0d0, 3.75d0, 0d0
  write(14,'(1x,i5,1x,a20,3(1x,e12.5))') 1, cn, 0.5d0, 0.125d0, 0.1875d0
  write(14,'(1x,i5,1x,a20,6(1x,e12.5))') 1, cn, 0.5d0, 0.125d0, 0.1875d0, 5.0625d0, 0d0
  write(14,'(/)')
  write(14,'(1x,i5,1x,a20,2(1x,e12.5))') 2, sn, 0d0, 0d0
  write(14,'(1x,i5,1x,a20,4(1x,e12.5))') 2, sn, 0d0, 0d0, 3.75d0, 0d0
  write(14,'(1x,i5,1x,a20,3(1x,e12.5))') 2, cn, 0d0, 0d0, 0d0
  write(14,'(1x,i5,1x,a20,6(1x,e12.5))') 2, cn, 0.5d0, 0.125d0, 0.1875d0, 5.0625d0, 0d0
  close(14)
  ! ---------------- .ba2
  open(15, file='exp.ba2', status='replace')
  write(15,'(/,/,/,/," Specific Mass Balance for entire column:")')
  write(15,'(" ---------------------------------------")')
  write(15,'(/," -> sum of masses  in column")')
  write(15,'(/," -> components are referred with a code-#:")')
  write(15,'(/,"       component         code-#")')
  write(15,'("-------------------------------")')
  write(15,'(1x,a20,5x,i2)') sn, 1
  write(15,'(1x,a20,5x,i2)') cn, 2
  write(15,'(/,/,"                    mono         sorb","          mic")')
  write(15,'(" #     total         or           or  ","         or")')
  write(15,'(" #                  diss         sorb","          mic         mono         diff         red")')
  write(15,'(/," initial values ")')
  write(15,'(1x,i1,4(2x,e11.5))') 1, 3.75d0, 1.5d0, 1.5d0, 0.75d0
  write(15,'(1x,i1,7(2x,e11.5))') 2, 4.875d0, 0.75d0, 1.5d0, 0.375d0, 0.75d0, 1.5d0, 0d0
  write(15,'(/," time step no. ",i4)') 1
  write(15,'(1x,i1,4(2x,e11.5))') 1, 3.75d0, 1.5d0, 1.5d0, 0.75d0
  write(15,'(1x,i1,7(2x,e11.5))') 2, 5.0625d0, 0.9375d0, 1.5d0, 0.375d0, 0.75d0, 1.5d0, 0.1875d0
  write(15,'(/," time step no. ",i4)') 2
  write(15,'(1x,i1,4(2x,e11.5))') 1, 3.75d0, 1.5d0, 1.5d0, 0.75d0
  write(15,'(1x,i1,7(2x,e11.5))') 2, 5.0625d0, 1.6875d0, 1.5d0, 0.375d0, 0.75d0, 0.75d0, 0.1875d0
  close(15)
  ! ---------------- .dat
  open(12, file='exp.dat', status='replace')
  write(12,'("__DIMENSION_DATA")')
  write(12,'(6i10,/)') 1, 1, 1, 1, 3, 2
  write(12,'(/,"__NAMES")')
  write(12,'(a)') cn
  write(12,'(a)') sn
  write(12,'(a)') ln
  write(12,'(7x,f10.3," mm")') 0.0005d0*2000d0
  write(12,'(/,"__INFLOW_MASS_PER_TIME_STEP")')
  write(12,'(/,"__SURFACTANT[",i1,"]")') 1
  write(12,'(5(2x,e14.7))') 0d0, 0d0
  write(12,'(/,"__CONTAMINANT[",i1,"]")') 2
  write(12,'(5(2x,e14.7))') m0c
  write(12,'(/,"__COLUMN_DATA")')
  write(12,'(/,"__SPECIFIC_DISCHARGE")')
  write(12,'(e14.7)') 0.25d0/2d0
  write(12,'(/,"__CELL_WIDTHS")')
  write(12,'(5(2x,e14.7))') 0.5d0, 0.5d0, 0.5d0
  write(12,'(/,"__EFFECTIVE_POROSITY")')
  write(12,'(5(2x,e14.7))') 0.11111115d0, 0.11111115d0, 0.11111115d0
  write(12,'(/,"__TIME_DATA")')
  write(12,'(5(2x,e14.7))') 4.44444445d0, 2d0*4.44444445d0
  write(12,'(/,"__SIMULATION_RESULTS")')
  do it = 1, 2
    if (it == 1) then
      cdiff1 = 0.25d0; red1 = 0.125d0
    else
      cdiff1 = 0.125d0; red1 = 0d0
    end if
    write(12,'(/,"__STEP:",i5)') it
    write(12,'("__MASS_BALANCE_S[",i1,"]")') 1
    write(12,'(3(3x,e12.5))') 0d0, 0d0, 3.75d0
    write(12,'("__MASS_BALANCE_C[",i1,"]")') 1
    if (it == 1) then
      write(12,'(4(3x,e14.7))') 0.5d0, 0.125d0, 0.1875d0, 5.0625d0
    else
      write(12,'(4(3x,e14.7))') 0d0, 0d0, 0d0, 5.0625d0
    end if
    write(12,'("__S_MONO[",i1,"]")') 1
    write(12,'(5(2x,e14.7))') (real(1.0d0), ix=1,3)
    write(12,'("__S_MIC[",i1,"]")') 1
    write(12,'(5(2x,e14.7))') (real(0.5d0), ix=1,3)
    write(12,'("__S_SORB[",i1,",",i1,"]")') 1, 1
    write(12,'(5(2x,e14.7))') (real(0.25d0), ix=1,3)
    write(12,'("__C_DISS[",i1,"]")') 1
    if (it == 1) then
      write(12,'(5(2x,e14.7))') (real(cd1(ix)), ix=1,3)
    else
      write(12,'(5(2x,e14.7))') (real(cd2(ix)), ix=1,3)
    end if
    write(12,'("__C_MIC[",i1,",",i1,"]")') 1, 1
    write(12,'(5(2x,e14.7))') (real(0.25d0), ix=1,3)
    write(12,'("__C_SORB[",i1,",",i1,"]")') 1, 1
    write(12,'(5(2x,e14.7))') (real(0.25d0), ix=1,3)
    write(12,'("__C_MONO[",2(i1,","),i1,"]")') 1, 1, 1
    write(12,'(5(2x,e14.7))') (real(0.125d0), ix=1,3)
    write(12,'("__C_DIFF[",2(i1,","),i1,"]")') 1, 1, 1
    write(12,'(5(2x,e14.7))') (real(cdiff1), ix=1,3)
    write(12,'("__C_RED[",i1,"]")') 1
    write(12,'(5(2x,e14.7))') (real(red1), ix=1,3)
  end do
  close(12)
end program
