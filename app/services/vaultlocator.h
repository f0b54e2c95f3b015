#pragma once

#include "services/vaultrepository.h"

// The vault repository under the name the sync client still uses; it goes once
// the sync client takes VaultRepository.
class VaultLocator final : public VaultRepository
{
public:
    using VaultRepository::VaultRepository;
};
