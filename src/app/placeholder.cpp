namespace kalventor {}
